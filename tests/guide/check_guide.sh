#!/usr/bin/env bash
# The guide works as written: its first complete example is the file examples/quickstart ships,
# and every C++ block compiles as it stands, includes and all.
#   check_guide.sh COMPILER GUIDE QUICKSTART INCLUDE_DIRS [QT_INCLUDE_DIRS]
# The include lists are separated by ":". Blocks that include a Qt header are compiled only when
# QT_INCLUDE_DIRS is given.
set -euo pipefail
compiler=$1 guide=$2 quickstart=$3
IFS=":" read -r -a includes <<<"$4"
IFS=":" read -r -a qt_includes <<<"${5:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Block N of the guide in $work/block_N.cpp; the block after the quickstart's marker line also in
# $work/quickstart.cpp.
awk -v dir="$work" '
  /^<!-- examples\/quickstart\/quickstart.cpp -->$/ { marked = 1; next }
  /^```cpp$/ { n++; file = sprintf("%s/block_%02d.cpp", dir, n); inside = 1; quick = marked; marked = 0; next }
  /^```$/ && inside { inside = 0; quick = 0; next }
  inside { print > file; if (quick) print > (dir "/quickstart.cpp") }
  !inside && !/^[[:space:]]*$/ { marked = marked && /^<!--/ }
' "$guide"

if [ ! -f "$work/quickstart.cpp" ]; then
  echo "the guide has no block after the line <!-- examples/quickstart/quickstart.cpp -->"; status=1
elif ! diff -u "$quickstart" "$work/quickstart.cpp"; then
  echo "the guide's first example differs from $quickstart"; status=1
fi

flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror)
for dir in "${includes[@]}"; do flags+=(-I"$dir"); done
qt_flags=(-fPIC)
for dir in "${qt_includes[@]}"; do
  # The compiler's own folders stay where it searches them.
  [ -z "$dir" ] || [ "$dir" = /usr/include ] || qt_flags+=(-isystem "$dir")
done
have_qt=$([ ${#qt_flags[@]} -gt 1 ] && echo 1 || echo 0)
blocks=0
for block in "$work"/block_*.cpp; do
  extra=()
  if grep -q '^#include <Q' "$block"; then
    [ "$have_qt" = 1 ] || continue
    extra=("${qt_flags[@]}")
  fi
  blocks=$((blocks + 1))
  if ! grep -q '^#include' "$block"; then
    echo "guide block $(basename "$block" .cpp) shows no includes:"; head -n 5 "$block"; status=1; continue
  fi
  if ! "$compiler" "${flags[@]}" "${extra[@]}" "$block" 2>"$work/errors.txt"; then
    echo "guide block $(basename "$block" .cpp) does not compile:"; cat -n "$block"; head -n 30 "$work/errors.txt"
    status=1
  fi
done
[ $blocks -gt 0 ] || { echo "no C++ blocks found in $guide"; status=1; }
echo "$blocks blocks compiled"
exit $status
