# Sourced by the Ardour scripts: ardour_private_home WORK BUNDLE makes WORK/home the HOME of Ardour
# and the plug-in (never the user's), with the bundle in its .vst3.
ardour_private_home() { # work bundle
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    export DROMLITH3_SETTINGS_DIR="$HOME/settings"
    mkdir -p "$HOME/.vst3"
    cp -r "$2" "$HOME/.vst3/Dromlith3.vst3"
    # Ardour takes the scanner's cache file only when it is newer than the plug-in, by whole seconds.
    find "$HOME/.vst3/Dromlith3.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +
}
