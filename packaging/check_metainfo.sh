#!/bin/sh
# The metainfo as AppStream reads it: no errors. Warnings are shown and let pass.
#   check_metainfo.sh APPSTREAMCLI METAINFO
out=$("$1" validate --no-net --explain "$2" 2>&1)
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q '^E:'; then
    echo "check_metainfo: $2 has errors" >&2
    exit 1
fi
