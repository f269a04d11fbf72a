#!/bin/sh
# Writes the manual page of one program from the program's own --help and --version, so that the
# page says exactly what the program says:
#   man_page.sh PROGRAM NAME SUMMARY OUTPUT [EXAMPLES]
# PROGRAM is the built executable, NAME its installed name, SUMMARY the one line of the page's NAME
# section. The usage lines of the help (its first line, "Usage: NAME ...", and the indented lines
# after it) make the SYNOPSIS, the rest of the help the DESCRIPTION, both as unfilled text, so the
# page shows the help line for line. EXAMPLES, when given, is a text file of worked command lines
# (man/examples/NAME.txt: a line saying what an example does, then its command lines indented by
# four spaces), shown as it stands in an EXAMPLES section. Exits 1 with one line on standard error
# when the program's --help or --version fails, EXAMPLES is empty or the page cannot be written.
set -eu
program=$1 name=$2 summary=$3 output=$4 examples=${5:-}

fail() {
  echo "man_page.sh: $*" >&2
  exit 1
}

help=$("$program" --help) || fail "$program --help failed"
if [ -n "$examples" ]; then
  [ -s "$examples" ] || fail "no examples in $examples"
fi
version=$("$program" --version) || fail "$program --version failed"
case $help in
  "Usage: $name"*) ;;
  *) fail "$program --help does not start with 'Usage: $name'" ;;
esac

# Roff text: a backslash is \e, a minus sign \-, and a line that starts with a dot or an
# apostrophe gets \& before it, so that no line of the help is read as a request.
roff_text() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\\&&/"
}

tmp="$output.tmp.$$"
trap 'rm -f "$tmp"' EXIT
{
  upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
  printf '.TH "%s" "1" "" "%s" "User Commands"\n' "$upper" "$version"
  printf '.SH NAME\n'
  printf '%s \\- %s\n' "$(printf '%s' "$name" | roff_text)" "$(printf '%s' "$summary" | roff_text)"
  printf '.SH SYNOPSIS\n.nf\n'
  # The first line without "Usage: ", its continuation lines without the same indentation.
  printf '%s\n' "$help" | awk 'NR == 1 { print substr($0, 8); next }
                               /^ / { print (substr($0, 1, 7) == "       ") ? substr($0, 8) : $0; next }
                               { exit }' | roff_text
  printf '.fi\n.SH DESCRIPTION\n.nf\n'
  printf '%s\n' "$help" | awk 'NR == 1 { next } !started && /^ / { next } { started = 1; print }' |
    roff_text
  printf '.fi\n'
  if [ -n "$examples" ]; then
    printf '.SH EXAMPLES\n.nf\n'
    roff_text <"$examples"
    printf '.fi\n'
  fi
  printf '.SH "SEE ALSO"\n'
  printf 'The page is made from the output of %s \\-\\-help; the full manual of %s is\n' \
    "$(printf '%s' "$name" | roff_text)" "$(printf '%s' "$name" | roff_text)"
  printf 'docs/%s.md in its source tree.\n' "$(printf '%s' "$name" | roff_text)"
} >"$tmp" || fail "cannot write $tmp"
mv "$tmp" "$output" || fail "cannot write $output"
trap - EXIT
