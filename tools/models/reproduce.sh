#!/bin/bash
# Rebuilds the shipped model texts, fixtures and report with the schedule
# they were actually trained with (four stretches per slot, the six slots
# in parallel, one torch thread each). Run from anywhere; takes about 1.5 h
# on an 8-core machine.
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
        $PY train.py "$s" --minutes 1000 --epochs 3 --clip 0
        $PY train.py "$s" --minutes 1000 --epochs 4 --clip 0 --lr "${LR2[$s]}" --patience 1
        $PY train.py "$s" --minutes 1000 --epochs 6 --lr "${LR3[$s]}" --patience 2 ${FROM[$s]}
        $PY train.py "$s" --minutes 1000 --epochs "${EPOCHS[$s]}" --lr "${LR4[$s]}" --patience 1 --from-best
    ) > "work/train_$s.log" 2>&1 &
done
wait

$PY export.py
$PY evaluate.py
