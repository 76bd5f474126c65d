#!/usr/bin/env bash
# Readable test data for the demo port: one measurement line every 50 ms,
# as a small instrument would send it.
n=0
while :; do
  n=$((n + 1))
  printf 'TESSRIN-DEMO %06d  T=%d.%02d C  U=3.%03d V  OK\r\n' \
    "$n" $((20 + n % 5)) $((n * 7 % 100)) $((n * 13 % 1000)) 2>/dev/null || exit 0
  sleep 0.05
done
