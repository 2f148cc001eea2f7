#!/usr/bin/env bash
# What the Windows ZIP gives its users to read, installed by the build's
# rules into a folder of the test's own, as CPack installs it into the ZIP:
# the guide and the note as Windows text in UTF-8 with a byte order mark,
# which Notepad reads on a Windows of any language, plain text with no
# link, and no file named in them that the folder lacks.
#   package_test.sh BUILD_DIR
# Exits 77 (skipped) where the build lacks the licence notices the ZIP
# needs (they come from the cross compiler's Debian packages).
set -uo pipefail
export LC_ALL=C.UTF-8
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../checks.sh"

if ! cmake --install "$build" --prefix "$work/zip" >"$work/installed" 2>&1; then
  if grep -q '_NOTICE' "$work/installed"; then
    echo "SKIPPED: $(grep -m 1 '_NOTICE' "$work/installed")"
    exit 77
  fi
  cat "$work/installed"
  exit 1
fi
folder=$work/zip/drag-tables

for text in README.txt kak-zapustit.txt; do
  check "$text: there" [ -f "$folder/$text" ]
  check "$text: UTF-8 with a byte order mark" \
    [ "$(head -c 3 "$folder/$text" | od -An -tx1 | tr -d ' \n')" = efbbbf ]
  check "$text: valid UTF-8" iconv -f UTF-8 -t UTF-8 -o /dev/null "$folder/$text"
  check "$text: every line ends in CR LF" [ "$(grep -c -v $'\r$' "$folder/$text")" -eq 0 ]
  check "$text: plain text, no link" [ "$(grep -c -E '\]\(|https?://|\./build|docs/' "$folder/$text")" -eq 0 ]
  # Every file it names, bar those the user's runs make.
  for name in $(grep -o -E '[A-Za-z0-9_.-]+\.(exe|txt|gp|md|png|svg|html|pdf|sh)\b' "$folder/$text" | sort -u); do
    case $name in
    Zapis.txt | chisla.txt | numbers.txt | Drugaya.txt | Other.txt | grafik.png) continue ;;
    esac
    check "$text names $name, which the folder holds" [ -e "$folder/$name" ]
  done
done
check "the licences' folder" [ -f "$folder/licenses/README.txt" ]

finish
