#!/bin/bash
# Converts every picture of one list on a Slurm cluster: each task of a job
# array takes its own shard of the list (kelvara convert --shard K/N), so
# the tasks share the list without overlap and every file is written once.
# The list, the program and the output folder must be on a file system all
# nodes see.
#
# Copy this file, set the four lines below (or pass them in the
# environment: sbatch --export=ALL,LIST=...,OUT=...), choose the number of
# tasks with --array, and submit:
#
#     sbatch --array=1-16 kelvara-array.sbatch
#
# A task that fails (exit 1: some files not written; each one is listed in
# the task's log as "path: reason") can be run again alone with
# sbatch --array=<its number> after the cause is mended; the files it wrote
# before are simply written again. The array must be one contiguous range
# (1-16 or 0-15, not 1-16:2), so its numbers map onto shards 1..N.
#
#SBATCH --job-name=kelvara
#SBATCH --array=1-4
#SBATCH --cpus-per-task=4
#SBATCH --mem=2G
#SBATCH --time=02:00:00
#SBATCH --output=kelvara-%A_%a.log

set -euo pipefail

LIST=${LIST:-$HOME/pictures/all.txt}   # one input path a line
OUT=${OUT:-$HOME/pictures/out}         # an existing folder
SIZE=${SIZE:-1920x1080}                # canvas width x height
KELVARA=${KELVARA:-kelvara}            # the program, if not on PATH

: "${SLURM_ARRAY_TASK_ID:?submit with sbatch --array=...}"
shard=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-1} + 1))
count=${SLURM_ARRAY_TASK_COUNT:?submit with sbatch --array=...}

exec "$KELVARA" convert --width "${SIZE%x*}" --height "${SIZE#*x}" --output "$OUT" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --list "$LIST" --shard "$shard/$count" "$@"
