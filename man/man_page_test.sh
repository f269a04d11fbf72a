#!/bin/sh
# Checks of the manual pages, run by CTest (man/CMakeLists.txt); one job per call:
#   man_page_test.sh page PAGE PROGRAM NAME EXAMPLES
#                                            the built page of PROGRAM holds its --version in the
#                                            title, its usage lines in the SYNOPSIS, the rest of
#                                            its --help, line for line, in the DESCRIPTION, and
#                                            the file EXAMPLES in the EXAMPLES section: two or
#                                            three examples, each of command lines of NAME
#   man_page_test.sh writer MAN_PAGE_SH       man_page.sh on fixture programs: the exact roff it
#                                            writes, and the failures it reports
# Each job prints what failed and exits 1. Needs neither man nor groff.
set -eu

fail() {
  echo "man_page_test: $*" >&2
  exit 1
}

# The text of the unfilled block of section $2 in page $1, roff escapes undone.
section_text() {
  awk -v want="$2" '/^\.SH / { in_section = ($0 == ".SH " want); next }
                    in_section && $0 == ".nf" { inside = 1; next }
                    in_section && $0 == ".fi" { inside = 0; next }
                    inside { print }' "$1" |
    sed -e 's/^\\&//' -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

page() {
  local_page=$1 program=$2 name=$3 examples=$4
  [ -s "$local_page" ] || fail "no page $local_page"
  version=$("$program" --version) || fail "$program --version failed"
  help=$("$program" --help) || fail "$program --help failed"
  upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
  title=$(head -n 1 "$local_page")
  [ "$title" = ".TH \"$upper\" \"1\" \"\" \"$version\" \"User Commands\"" ] ||
    fail "$local_page: title line '$title' does not carry '$version'"
  escaped=$(printf '%s' "$name" | sed 's/-/\\\\-/g')
  awk -v want="$escaped \\\\- " 'index($0, want) == 1 { found = 1 } END { exit !found }' "$local_page" ||
    fail "$local_page: no NAME line for $name"
  # The usage lines: the help's first line and the indented lines after it.
  usage=$(printf '%s\n' "$help" | awk 'NR == 1 || (NR > 1 && /^ / && !done) { print; next } { done = 1 }' |
    sed -e 's/^[Uu]sage: //' -e 's/^ *//')
  synopsis=$(section_text "$local_page" SYNOPSIS | sed 's/^ *//')
  [ -n "$usage" ] && [ "$synopsis" = "$usage" ] ||
    fail "$local_page: SYNOPSIS is
$synopsis
not the usage lines of $name --help:
$usage"
  case $usage in
    "$name"*) ;;
    *) fail "$name --help does not start with 'Usage: $name'" ;;
  esac
  rest=$(printf '%s\n' "$help" | awk 'NR == 1 { next } !started && /^ / { next } { started = 1; print }')
  description=$(section_text "$local_page" DESCRIPTION)
  [ "$description" = "$rest" ] ||
    fail "$local_page: DESCRIPTION differs from the rest of $name --help"
  shown=$(section_text "$local_page" EXAMPLES)
  [ -n "$shown" ] && [ "$shown" = "$(cat "$examples")" ] ||
    fail "$local_page: EXAMPLES is not $examples"
  # Each example is a line saying what it does and one or more command lines of the program.
  count=$(grep -c -v '^    ' "$examples")
  [ "$count" -ge 2 ] && [ "$count" -le 3 ] ||
    fail "$examples: $count examples, not two or three"
  strays=$(grep '^    ' "$examples" | grep -v "^    \(cd [^ ]* && \)\?$name\( \|$\)" || true)
  [ -z "$strays" ] || fail "$examples: command lines that do not run $name: $strays"
  awk 'prev_text && !/^    / { bad = 1 } { prev_text = !/^    / } END { exit bad || prev_text }' \
    "$examples" || fail "$examples: an example without its command line"
}

writer() {
  script=$1
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/man_page_test.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  # A help text with every character roff would read as markup.
  cat >"$scratch/fixture" <<'FIXTURE'
#!/bin/sh
case $1 in
  --help) cat <<'HELP' ;;
Usage: fixture [-x VALUE] \FILE
       fixture --help | --version
.a line that starts with a dot
'a line that starts with an apostrophe
a back\slash, a-dash

  -x VALUE, --x VALUE  indented
HELP
  --version) echo 'fixture 9.9.9' ;;
  *) exit 2 ;;
esac
FIXTURE
  chmod +x "$scratch/fixture"
  cat >"$scratch/examples" <<'EXAMPLES'
Read a file whose name starts with a dash:
    fixture -x 1 -- -file
.Two lines, the second a request if not escaped:
    fixture --version
EXAMPLES
  sh "$script" "$scratch/fixture" fixture "a fixture's one-line summary" "$scratch/fixture.1" \
    "$scratch/examples" || fail "man_page.sh failed on the fixture"
  cat >"$scratch/expected" <<'EXPECTED'
.TH "FIXTURE" "1" "" "fixture 9.9.9" "User Commands"
.SH NAME
fixture \- a fixture's one\-line summary
.SH SYNOPSIS
.nf
fixture [\-x VALUE] \eFILE
fixture \-\-help | \-\-version
.fi
.SH DESCRIPTION
.nf
\&.a line that starts with a dot
\&'a line that starts with an apostrophe
a back\eslash, a\-dash

  \-x VALUE, \-\-x VALUE  indented
.fi
.SH EXAMPLES
.nf
Read a file whose name starts with a dash:
    fixture \-x 1 \-\- \-file
\&.Two lines, the second a request if not escaped:
    fixture \-\-version
.fi
.SH "SEE ALSO"
The page is made from the output of fixture \-\-help; the full manual of fixture is
docs/fixture.md in its source tree.
EXPECTED
  cmp -s "$scratch/expected" "$scratch/fixture.1" ||
    { diff "$scratch/expected" "$scratch/fixture.1" >&2 || true; fail "the fixture's page differs"; }
  page "$scratch/fixture.1" "$scratch/fixture" fixture "$scratch/examples"
  # Examples that run another program, or one example only: the page check fails.
  printf 'Run another program:\n    other -x\nAnd this one:\n    fixture\n' >"$scratch/stray"
  printf 'Only one:\n    fixture -x 1\n' >"$scratch/single"
  for bad in stray single; do
    sh "$script" "$scratch/fixture" fixture summary "$scratch/$bad.1" "$scratch/$bad" ||
      fail "man_page.sh failed on the examples '$bad'"
    if (page "$scratch/$bad.1" "$scratch/fixture" fixture "$scratch/$bad") 2>/dev/null; then
      fail "the page check passed the examples '$bad'"
    fi
  done
  # An empty examples file: no page.
  : >"$scratch/no_examples"
  if sh "$script" "$scratch/fixture" fixture summary "$scratch/empty.1" "$scratch/no_examples" \
    2>"$scratch/empty.err"; then
    fail "man_page.sh succeeded with an empty examples file"
  fi
  grep -q "^man_page.sh: no examples in " "$scratch/empty.err" ||
    fail "man_page.sh said '$(cat "$scratch/empty.err")' for an empty examples file"

  # A program whose --help fails, and one whose help names another program: no page.
  printf '#!/bin/sh\nexit 1\n' >"$scratch/broken"
  printf '#!/bin/sh\necho "Usage: other"\n' >"$scratch/other"
  chmod +x "$scratch/broken" "$scratch/other"
  for bad in broken other; do
    if sh "$script" "$scratch/$bad" fixture summary "$scratch/$bad.1" 2>"$scratch/$bad.err"; then
      fail "man_page.sh succeeded on the program '$bad'"
    fi
    [ ! -e "$scratch/$bad.1" ] || fail "man_page.sh left a page for the program '$bad'"
    grep -q "^man_page.sh: .*$bad" "$scratch/$bad.err" ||
      fail "man_page.sh said '$(cat "$scratch/$bad.err")' for the program '$bad'"
  done
  ls "$scratch" | grep -q 'tmp' && fail "man_page.sh left a temporary file: $(ls "$scratch")"
  return 0
}

job=${1:-}
shift || true
case $job in
  page) page "$@" ;;
  writer) writer "$@" ;;
  *) fail "unknown job '$job'" ;;
esac
