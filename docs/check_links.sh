#!/bin/sh
# Checks the links between the pages of the manual: every relative link [text](PATH#ANCHOR) in
# the given Markdown files must name a file that exists and, for a Markdown page, a heading of it
# (its anchor made as the usual renderers make one: lower case, punctuation other than '-' and '_'
# dropped, spaces as '-'). Links with a scheme (https:) are not followed.
#   check_links.sh PAGE_OR_DIRECTORY...   (a directory stands for every *.md file in it)
# Prints each broken link as FILE: LINK: what is wrong, and exits 1 if there is one.
set -eu
broken=0
pages=
for arg in "$@"; do
  if [ -d "$arg" ]; then
    for page in "$arg"/*.md; do
      [ -e "$page" ] && pages="$pages $page"
    done
  else
    pages="$pages $arg"
  fi
done
[ -n "$pages" ] || { echo "check_links.sh: no page to check" >&2; exit 1; }
set -f

# The anchors of page $1, one a line. Headings inside ``` blocks and indented code do not count.
anchors() {
  awk '/^```/ { code = !code; next }
       !code && /^#+ / {
         text = $0
         sub(/^#+ /, "", text)
         text = tolower(text)
         gsub(/[^a-z0-9_ -]/, "", text)
         gsub(/ /, "-", text)
         print text
       }' "$1"
}

for page in $pages; do
  dir=$(dirname "$page")
  # Every ](...) target of the page, one a line.
  for link in $(grep -o '](\([^)]*\))' "$page" | sed -e 's/^](//' -e 's/)$//'); do
    case $link in
      *:*) continue ;;
    esac
    path=${link%%#*}
    anchor=
    case $link in
      *'#'*) anchor=${link#*#} ;;
    esac
    if [ -z "$path" ]; then
      target=$page
    else
      target=$dir/$path
    fi
    if [ ! -e "$target" ]; then
      echo "$page: $link: no file $target" >&2
      broken=1
      continue
    fi
    case $target in
      *.md)
        if [ -n "$anchor" ] && ! anchors "$target" | grep -qx -- "$anchor"; then
          echo "$page: $link: no heading with the anchor #$anchor in $target" >&2
          broken=1
        fi
        ;;
    esac
  done
done
exit $broken
