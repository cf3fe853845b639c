#!/usr/bin/env bash
# The module and the host name each remote method through the wire's table (wire::method::X),
# whose argument kinds every call is checked against; a method named by a string would slip
# past both checks. With a folder as argument, that folder is searched instead.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DIRS=("$@")
[ ${#DIRS[@]} -gt 0 ] || DIRS=("$ROOT/qpx00200" "$ROOT/host")
# A call whose first argument is a string literal or a QString built on the spot.
PATTERN='\b(call|callWaiting|callList|callListWaiting)\(\s*(QStringLiteral|QString|QLatin1String|")'
# -z: the file is one record, so a call split over lines is found too.
if grep -rlPz --include='*.cpp' --include='*.h' "$PATTERN" "${DIRS[@]}"; then
  echo "a remote method named by a string in the files above: use wire::method::<Name>"
  exit 1
fi
echo "every remote call names its method through the wire's table"
