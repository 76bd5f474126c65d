# shellcheck shell=bash disable=SC2034
# Sourced by the scripts that make a root with mmdebstrap: the machine's
# release ($suite) and its package sources ($sources, the files apt reads),
# so a root comes from the archive the machine itself uses.
# shellcheck disable=SC1091
suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
