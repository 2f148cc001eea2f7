#!/usr/bin/env bash
# What the Windows ZIP gives its users to read, installed by the build's
# rules into a folder of the test's own, as CPack installs it into the ZIP:
# the guide, the note, the licences' note and drag-tables' manual pages as
# Windows text in UTF-8 with a byte order mark, which Notepad reads on a
# Windows of any language, plain text with no link; no file named in them
# that the folder lacks, and every program the folder holds named in the
# licences' note. Where the build had no groff the manual pages are their
# roff source, and their rendering is skipped.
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

windows_text() { # TEXT: UTF-8 with a byte order mark, CR LF, plain
  check "$1: there" [ -f "$folder/$1" ]
  check "$1: UTF-8 with a byte order mark" \
    [ "$(head -c 3 "$folder/$1" | od -An -tx1 | tr -d ' \n')" = efbbbf ]
  check "$1: valid UTF-8" iconv -f UTF-8 -t UTF-8 -o /dev/null "$folder/$1"
  check "$1: every line ends in CR LF" [ "$(grep -c -v $'\r$' "$folder/$1")" -eq 0 ]
  check "$1: plain text, no link" [ "$(grep -c -E '\]\(|https?://|\./build|docs/' "$folder/$1")" -eq 0 ]
}

# Every file TEXT names (a path as Windows writes it, from the folder
# TEXT is in or the ZIP's own), bar those the user's runs make.
names_are_there() {
  local place path
  place=$(dirname "$folder/$1")
  for name in $(grep -o -E '[A-Za-z][A-Za-z0-9_.\\-]*\.(exe|txt|gp|md|png|svg|html|pdf|sh|1)\b' "$folder/$1" | sort -u); do
    case ${name##*\\} in
    Zapis.txt | chisla.txt | numbers.txt | Drugaya.txt | Other.txt | grafik.png) continue ;;
    esac
    path=${name//\\//}
    check "$1 names $name, which the folder holds" [ -e "$place/$path" -o -e "$folder/$path" ]
  done
}

for text in README.txt kak-zapustit.txt licenses/README.txt; do
  windows_text "$text"
  names_are_there "$text"
done
for program in "$folder"/*.exe; do
  check "licenses/README.txt names $(basename "$program")" \
    grep -q -F "$(basename "$program")" "$folder/licenses/README.txt"
done

# drag-tables' manual pages: rendered to plain text, no escape sequence or
# backspace of a terminal's bold left in them, or their roff source.
for page in man/drag-tables man/ru/drag-tables; do
  if [ -e "$folder/$page.1" ]; then
    echo "SKIPPED ($page): the build had no groff; the ZIP holds its roff source"
    check "$page.1: the roff source" grep -q '^\.TH DRAG-TABLES 1' "$folder/$page.1"
    continue
  fi
  windows_text "$page.txt"
  check "$page.txt: no escape sequence or backspace" [ "$(grep -c -P '[\x08\x1b]' "$folder/$page.txt")" -eq 0 ]
  check "$page.txt: no roff request left" [ "$(grep -c -E '^\.(TH|SH|B|BR|I) ' "$folder/$page.txt")" -eq 0 ]
  check "$page.txt: drag-tables figures described" grep -q 'drag-tables figures \[--drag N\]' "$folder/$page.txt"
  heading=DESCRIPTION
  [ "$page" = man/ru/drag-tables ] && heading=ОПИСАНИЕ
  check "$page.txt: in its language" grep -q "^$heading"$'\r$' "$folder/$page.txt"
done

finish
