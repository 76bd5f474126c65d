#!/usr/bin/env bash
# Writes a dpkg database for a folder into which Debian packages were
# unpacked without dpkg: a status stanza per package ("install ok
# installed"), its file list and its shlibs and symbols files, all taken
# from the very .debs unpacked. dpkg-query and dpkg-shlibdeps then know
# which package each library there belongs to and what it promises
# (dpkg-shlibdeps --admindir=DATABASE).
# The file lists name the files where they lie on this machine (FOLDER
# prefixed), since that is where the tools find them; a file a package
# ships in /bin, /sbin or /lib is listed under /usr as well, where merged
# /usr puts it.
#   scripts/deb-database.sh DATABASE FOLDER PACKAGE.deb...
set -euo pipefail
database="$1" folder="$2"
shift 2
rm -rf "$database"
mkdir -p "$database/info" "$database/updates" "$database/triggers"
: >"$database/status"
: >"$database/available"
# The layout with the architecture in the names of such packages' files.
echo 1 >"$database/info/format"
control="$(mktemp -d)"
trap 'rm -rf "$control"' EXIT
for deb in "$@"; do
  package="$(dpkg-deb -f "$deb" Package)"
  # dpkg keeps the files of a package that may be installed for several
  # architectures side by side under its name with the architecture.
  name="$package"
  [ "$(dpkg-deb -f "$deb" Multi-Arch)" != same ] || name="$package:$(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -f "$deb" | sed '1a Status: install ok installed' >>"$database/status"
  echo >>"$database/status"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -E 's#^\./#/#; s#(.)/$#\1#; /^\/$/d' |
    sed -E 's#^/(bin|sbin|lib)(/.*)?$#&\n/usr/\1\2#' | sed "s#^#$folder#" | sort -u >"$database/info/$name.list"
  rm -rf "${control:?}"/*
  dpkg-deb --control "$deb" "$control"
  for part in shlibs symbols; do
    [ ! -f "$control/$part" ] || cp "$control/$part" "$database/info/$name.$part"
  done
done
