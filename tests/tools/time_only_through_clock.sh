#!/usr/bin/env bash
# Fails when a source outside the clock reads the system's time: every
# reading goes through Clock, so tests can fix it and the suite passes on
# any date.
set -u
root="$1"
pattern='QDate::currentDate|QDateTime::currentDateTime|QDateTime::currentMSecsSinceEpoch|QDateTime::currentSecsSinceEpoch|QTime::currentTime|std::chrono::system_clock|\btime\((nullptr|NULL|0)\)|\blocaltime(_r)?\(|\bgmtime(_r)?\('
hits=$(cd "$root" && grep -rnE "$pattern" --include='*.cpp' --include='*.h' \
  platform domain common termconsole txnledger tillledger host sim tools tests bench \
  | grep -v '^platform/core/clock\.cpp:' | grep -v '^tests/tools/time_only_through_clock\.sh:')
if [ -n "$hits" ]; then
  echo "the system's time read past Clock:"
  echo "$hits"
  exit 1
fi
echo "no reading of the system's time outside Clock"
