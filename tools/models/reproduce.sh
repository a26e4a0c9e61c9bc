#!/bin/bash
# Rebuilds the shipped model texts, fixtures and report with the schedule
# they were actually trained with (four stretches per slot, then a fresh run
# from those weights in one to three stretches, then another in three and
# six more, then a last one for B; the six slots in parallel, one torch
# thread each). Run from anywhere; takes about 19 h on an 8-core machine.
set -euo pipefail
cd "$(dirname "$0")"
PY=/usr/bin/python3
export OMP_NUM_THREADS=1
mkdir -p work

for s in A B C D E F; do $PY make_data.py "$s" & done
wait

# learning rates of the second to fourth stretch, and where the third
# stretch continued from the best weights instead of the last ones
declare -A LR2=([A]=3e-3 [B]=3e-3 [C]=2.5e-3 [D]=1.5e-3 [E]=1.5e-3 [F]=1.5e-3)
declare -A LR3=([A]=3e-3 [B]=2e-3 [C]=1.5e-3 [D]=1e-3 [E]=1e-3 [F]=1e-3)
declare -A FROM=([A]= [B]=--from-best [C]=--from-best [D]=--from-best [E]=--from-best [F]=--from-best)
declare -A LR4=([A]=1e-3 [B]=1e-3 [C]=1e-3 [D]=3e-4 [E]=3e-4 [F]=3e-4)
# total epochs after the fourth stretch
declare -A EPOCHS=([A]=10 [B]=10 [C]=10 [D]=10 [E]=10 [F]=10)

for s in A B C D E F; do
    (
        $PY train.py "$s" --minutes 1000 --epochs 3 --clip 0 --valid tail
        $PY train.py "$s" --minutes 1000 --epochs 4 --clip 0 --lr "${LR2[$s]}" --patience 1 --valid tail
        $PY train.py "$s" --minutes 1000 --epochs 6 --lr "${LR3[$s]}" --patience 2 ${FROM[$s]} --valid tail
        $PY train.py "$s" --minutes 1000 --epochs "${EPOCHS[$s]}" --lr "${LR4[$s]}" --patience 1 --from-best --valid tail
    ) > "work/train_$s.log" 2>&1 &
done
wait

# The continuation started anew (new optimiser) from the weights above, with
# plain ESR in the loss. Stretch 5 for all; A, C, D and E were restarted
# twice from their best weights with lower learning rates (--epochs gives
# the epoch each stretch ended at; a stretch that ran out of its minutes
# there ended on a partial epoch, which runs whole here).
$PY export.py
for s in A B C D E F; do mv "work/${s}_ckpt.pt" "work/${s}_ckpt_first.pt"; done
declare -A OPTS=([A]="--plain 0.25" [B]="--plain 0.25" [C]="--plain 0.25"
                 [D]="--plain 0.5 --step 2048" [E]="--plain 0.5 --step 2048" [F]="--plain 0.5 --step 2048")
declare -A LR5=([A]=1e-3 [B]=1e-3 [C]=1e-3 [D]=5e-4 [E]=5e-4 [F]=5e-4)
declare -A END5=([A]=14 [B]=28 [C]=14 [D]=13 [E]=14 [F]=27)
declare -A END6=([A]=18 [C]=19 [D]=17 [E]=18)
declare -A END7=([A]=25 [C]=26 [D]=23 [E]=24)

for s in A B C D E F; do
    (
        $PY train.py "$s" --init "../../resources/models/${s}_96.json" --init-minutes 80 --init-epochs 10 \
            --minutes 1000 --epochs "${END5[$s]}" --lr "${LR5[$s]}" --patience 1 ${OPTS[$s]} --valid tail
        if [ -n "${END6[$s]:-}" ]; then
            $PY train.py "$s" --from-best --minutes 1000 --epochs "${END6[$s]}" --lr 2e-4 --patience 1 ${OPTS[$s]} --valid tail
            $PY train.py "$s" --from-best --minutes 1000 --epochs "${END7[$s]}" --lr 1.5e-4 --patience 2 ${OPTS[$s]} --valid tail
        fi
    ) >> "work/train_$s.log" 2>&1 &
done
wait

# Third continuation, again a fresh run from the exported weights, now judged
# on the held-out validation clips: one stretch as before, then from the best
# weights with a moving average of the weights (--ema), then on from there.
# The first two stretches were stopped part-way through an epoch; here they
# run whole epochs.
$PY export.py
for s in A B C D E F; do mv "work/${s}_ckpt.pt" "work/${s}_ckpt_second.pt"; done
declare -A LR8=([A]=3e-4 [B]=3e-4 [C]=3e-4 [D]=2e-4 [E]=2e-4 [F]=2e-4)
declare -A MIN8=([A]=175.6 [B]=195.5 [C]=180.8 [D]=173.4 [E]=179.9 [F]=196.3)
declare -A EP8=([A]=25 [B]=28 [C]=26 [D]=23 [E]=24 [F]=27)
declare -A END8=([A]=28 [B]=31 [C]=29 [D]=26 [E]=27 [F]=30)
declare -A END9=([A]=39 [B]=42 [C]=41 [D]=36 [E]=37 [F]=40)
declare -A END10=([A]=42 [B]=45 [C]=44 [D]=39 [E]=40 [F]=43)
# every stretch from here on judges the averaged weights with these options
resume() {
    local s=$1
    shift
    $PY train.py "$s" --ema 0.998 --minutes 1000 --patience 2 ${OPTS[$s]} "$@"
}
# A warm restart of every slot named in the two arrays, in parallel: from its
# best weights at rate LRS[slot] until ENDS[slot] epochs are done in all.
warm_restart() {
    local -n lrs=$1 ends=$2
    local s
    for s in "${!ends[@]}"; do
        resume "$s" --from-best --lr "${lrs[$s]}" --epochs "${ends[$s]}" >> "work/train_$s.log" 2>&1 &
    done
    wait
}

for s in A B C D E F; do
    (
        $PY train.py "$s" --init "../../resources/models/${s}_96.json" --init-minutes "${MIN8[$s]}" \
            --init-epochs "${EP8[$s]}" --minutes 1000 --epochs "${END8[$s]}" --lr "${LR8[$s]}" \
            --patience 1 ${OPTS[$s]}
        resume "$s" --from-best --epochs "${END9[$s]}" --lr "${LR8[$s]}"
        resume "$s" --epochs "${END10[$s]}"
    ) >> "work/train_$s.log" 2>&1 &
done
wait

# Fourth continuation, resumed from the checkpoints above with the same
# options. A_96 ran at twice its learning rate (a side run at the old rate
# stalled and was dropped). All were stopped after 122 minutes, some on a
# partial epoch, which runs whole here.
declare -A LR11=([A]="--lr 6e-4" [B]= [C]= [D]= [E]= [F]=)
declare -A END11=([A]=62 [B]=65 [C]=64 [D]=57 [E]=59 [F]=62)
for s in A B C D E F; do
    resume "$s" --epochs "${END11[$s]}" ${LR11[$s]} >> "work/train_$s.log" 2>&1 &
done
wait

# Fifth continuation. B, D, E and F ran one epoch, then trained with the
# loud extra clips (--extra); that raised every validation loss and was
# dropped: B, D and E went on from their best weights without them (F's
# shipped weights are from its first epoch here). A and C went on from the
# fourth stretch's checkpoints at a raised learning rate, B and E once more
# from their best weights at a raised rate; those runs gave the shipped
# weights (the ones at the old rates were stopped).
declare -A END12=([B]=66 [D]=58 [E]=60 [F]=63)
declare -A END13=([B]=70 [D]=64 [E]=64 [F]=69)
declare -A LR14=([B]=7.5e-5 [D]=2.5e-5 [E]=5e-5)
declare -A END14=([B]=71 [D]=76 [E]=71)
declare -A LR15=([A]=6e-4 [B]=2.5e-4 [C]=1e-4 [E]=1.5e-4)
declare -A END15=([A]=84 [B]=85 [C]=85 [E]=78)
for s in A B C D E F; do
    (
        if [ -n "${END12[$s]:-}" ]; then
            resume "$s" --epochs "${END12[$s]}"
            resume "$s" --extra --epochs "${END13[$s]}"
        fi
        if [ -n "${END14[$s]:-}" ]; then
            resume "$s" --from-best --lr "${LR14[$s]}" --epochs "${END14[$s]}"
        fi
        case "$s" in
            A|C) resume "$s" --lr "${LR15[$s]}" --epochs "${END15[$s]}" ;;
            B|E) resume "$s" --from-best --lr "${LR15[$s]}" --epochs "${END15[$s]}" ;;
        esac
    ) >> "work/train_$s.log" 2>&1 &
done
wait

# Sixth continuation: A, B, C and E from their best weights at a raised
# learning rate again, each beside a second run at another rate; these rates
# gave the shipped weights (the other runs were dropped on their validation
# loss). All stopped after 118 minutes, on a partial epoch that runs whole here.
declare -A LR16=([A]=6e-4 [B]=1.25e-4 [C]=5e-5 [E]=1.5e-4)
declare -A END16=([A]=103 [B]=104 [C]=103 [E]=95)
warm_restart LR16 END16

# Seventh continuation, run the same way (C_96 did not improve and is left
# out; a third E_96 run at 1e-4 was dropped too). Stopped after 108 minutes,
# on a partial epoch that runs whole here.
declare -A LR17=([A]=9e-4 [B]=1.25e-4 [E]=7.5e-5)
declare -A END17=([A]=121 [B]=122 [E]=112)
warm_restart LR17 END17

# Eighth continuation, the same way at other rates (C_96 at 1.5e-4 did not
# improve; A_96 at 9e-4, B_96 at 1.25e-4 and E_96 at 7.5e-5 and 1e-4 were
# dropped on their validation loss). Stopped after 105 minutes, on a partial
# epoch that runs whole here.
declare -A LR18=([A]=1.2e-3 [B]=2e-4 [E]=5e-5)
declare -A END18=([A]=139 [B]=140 [E]=128)
warm_restart LR18 END18

# Ninth continuation, each slot at one rate again, beside a second run at
# another (A_96 1.8e-3, B_96 3e-4, C_96 2e-5, E_96 3e-5: all dropped on their
# validation loss). A_96 did not improve; it stays in so that its state
# goes on as it did here. Stopped after 100 minutes, on a partial epoch that
# runs whole here.
declare -A LR19=([A]=1.2e-3 [B]=2e-4 [C]=3e-4 [E]=5e-5)
declare -A END19=([A]=156 [B]=157 [C]=119 [E]=144)
warm_restart LR19 END19

# Tenth continuation, after the checkpoints were lost in a move to another
# machine: fresh runs (new optimiser state) from the exported weights of A,
# B, C and E, each with 4096-sample truncated backpropagation and beside it
# with the loud extra clips (--extra). Only B_96 with the longer steps
# improved; the other seven runs were dropped on their validation loss.
# Stopped after 103 minutes, on a partial epoch that runs whole here. The
# --init-* figures are the original run's, for the report.
$PY export.py
mv work/B_ckpt.pt work/B_ckpt_third.pt
resume B --init ../../resources/models/B_96.json --init-minutes 983 --init-epochs 157 \
    --init-best-epoch 157 --epochs 171 --lr 2e-4 --step 4096 >> work/train_B.log 2>&1

$PY export.py
$PY evaluate.py
