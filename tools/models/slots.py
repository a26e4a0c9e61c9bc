"""The six shipped models: which circuit and setting each slot models, and
the level (output relative to input, dB) each must have at the nominal level
so that the plug-in's fixed per-slot correction evens them out."""

NOMINAL_DRIVE = 0.2344   # the plug-in's default drive gain before the models

SLOTS = {
    "A": dict(stage="T", setting="overdriven", level_db=-7.19947),
    "B": dict(stage="P1", setting="overdriven", level_db=-1.56571),
    "C": dict(stage="P2", setting="overdriven", level_db=-1.21342),
    "D": dict(stage="T", setting="clean", level_db=3.90815),
    "E": dict(stage="P1", setting="clean", level_db=4.9026),
    "F": dict(stage="P2", setting="clean", level_db=5.32681),
}
