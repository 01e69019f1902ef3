#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a sysop gets:
# the programs, the manual pages (each rendered by man, and checked by groff
# for warnings when groff is there) and the commented examples. When kolvex
# is installed, the example configuration, with its paths filled in for a
# temporary world, then serves a request, takes the parts back as uploads
# and joins them, and the example QUENDEL.CFG shifts an overflow file.
#   tests/install_test.sh BUILD_DIR PROGRAM...   (PROGRAM: kolvex, quendel, kolvexctl, kolvex-7p)
# Needs no root and touches nothing outside its temporary directory.
set -euo pipefail
export LC_ALL=C

build=$1
shift
programs=("$@")

fail() {
  echo "install_test: $*" >&2
  exit 1
}

# The world's paths must hold no '.', which kolvex refuses in its settings.
base=${TMPDIR:-/tmp}
case $base in *.*) base=/tmp ;; esac
work=$(mktemp -d "$base/kolvexinstallXXXXXX")
. "$(dirname "$0")/keep_install_manifest.sh"
keepInstallManifest "$build" "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"

for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done

# A page is installed compressed, or plain where no gzip was found.
pagePath() {
  local page=$prefix/share/man/man$1/$2
  if [ -f "$page.gz" ]; then echo "$page.gz"; else echo "$page"; fi
}
pageText() { case $1 in *.gz) gzip -dc "$1" ;; *) cat "$1" ;; esac; }

for entry in 8:kolvex.8:KOLVEX 8:quendel.8:QUENDEL 8:kolvexctl.8:KOLVEXCTL \
  5:kolvex.cfg.5:KOLVEX.CFG 1:kolvex-7p.1:KOLVEX-7P; do
  IFS=: read -r section name title <<<"$entry"
  page=$(pagePath "$section" "$name")
  [ -f "$page" ] || fail "share/man/man$section/$name is missing"
  rendered=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>"$work/man.err") ||
    fail "man -l $name failed: $(cat "$work/man.err")"
  grep -q "^$title($section)" <<<"$rendered" || fail "man -l $name shows no $title($section) heading"
  grep -q "^NAME" <<<"$rendered" || fail "man -l $name shows no NAME section"
  [ -s "$work/man.err" ] && fail "man -l $name: $(cat "$work/man.err")"
  if command -v groff >/dev/null; then
    warnings=$(pageText "$page" | groff -man -ww -z 2>&1) || true
    [ -z "$warnings" ] || fail "groff warns about $name: $warnings"
  fi
done

examples=$prefix/share/doc/kolvex/examples
for example in kolvex.cfg QUENDEL.CFG; do
  [ -f "$examples/$example" ] || fail "share/doc/kolvex/examples/$example is missing"
done
for doc in README.md LICENSE copyright; do
  [ -f "$prefix/share/doc/kolvex/$doc" ] || fail "share/doc/kolvex/$doc is missing"
done

# Lines are read 79 characters at a time: the rest of a longer line, even the
# line end alone after 79 characters, would count as a line of its own.
for example in kolvex.cfg QUENDEL.CFG; do
  long=$(awk 'length($0) > 78 { print FNR }' "$examples/$example" | head -n 1)
  [ -z "$long" ] || fail "line $long of the example $example is longer than 78 characters"
done

# The nine settings of the example stand in nine lines without a blank among
# them, or a blank line would shift every setting after it.
settings=$(grep -v '^#' "$examples/kolvex.cfg" | head -n 9)
[ "$(wc -l <<<"$settings")" -eq 9 ] || fail "the example kolvex.cfg has fewer than nine settings"
grep -qx '' <<<"$settings" && fail "the example kolvex.cfg has an empty line among its settings"

# The logrotate example rotates the log file the guide recommends; where
# logrotate is there, a rotation of a copy of it runs.
[ -f "$examples/logrotate" ] || fail "share/doc/kolvex/examples/logrotate is missing"
grep -q '^/var/log/kolvex/kolvex.log {$' "$examples/logrotate" ||
  fail "the logrotate example names another log file"
if command -v logrotate >/dev/null; then
  mkdir "$work/log"
  echo "a line" >"$work/log/kolvex.log"
  sed -e "s|/var/log/kolvex/kolvex.log|$work/log/kolvex.log|" \
    -e "s|su bbs bbs|su $(id -un) $(id -gn)|" "$examples/logrotate" >"$work/logrotate.conf"
  logrotate -f -s "$work/logrotate.state" "$work/logrotate.conf" >"$work/logrotate.out" 2>&1 ||
    fail "logrotate refuses the example: $(cat "$work/logrotate.out")"
  [ -f "$work/log/kolvex.log.1" ] || fail "logrotate did not rotate with the example"
fi

# The daily reminder: the timer starts the service, and the service and the
# cron line run kolvexctl remind as the BBS's user.
for example in kolvex-remind.service kolvex-remind.timer kolvex-remind.cron; do
  [ -f "$examples/$example" ] || fail "share/doc/kolvex/examples/$example is missing"
done
grep -Eqx 'ExecStart=(/usr/bin/)?kolvexctl remind' "$examples/kolvex-remind.service" ||
  fail "the reminder's service runs no kolvexctl remind"
# The service finds kolvexctl whether the .deb put it in /usr/bin or
# cmake --install in /usr/local/bin, as systemd resolves it.
if command -v systemd-analyze >/dev/null && [ -x "$prefix/bin/kolvexctl" ]; then
  for bin in usr/bin usr/local/bin; do
    root=$work/systemd-$(tr / - <<<"$bin")
    mkdir -p "$root/$bin" "$root/etc/systemd/system"
    cp "$prefix/bin/kolvexctl" "$root/$bin/"
    sed -e 's/^User=.*/User=root/' -e 's/^Group=.*/Group=root/' \
      "$examples/kolvex-remind.service" >"$root/etc/systemd/system/kolvex-remind.service"
    # It fails for the units a bare root lacks; only the command counts.
    verified=$(systemd-analyze verify --root="$root" \
      /etc/systemd/system/kolvex-remind.service 2>&1) || true
    if grep -q 'kolvexctl.* is not executable' <<<"$verified"; then
      fail "the reminder's service finds no kolvexctl in /$bin"
    fi
  done
fi
grep -qx 'OnCalendar=daily' "$examples/kolvex-remind.timer" ||
  fail "the reminder's timer is not daily"
grep -Eq '^[0-9]+ [0-9]+ \* \* \* bbs .*kolvexctl remind' "$examples/kolvex-remind.cron" ||
  fail "the reminder's cron line runs no daily kolvexctl remind"

# Uninstalling as the guide says: every file that install_manifest.txt
# names removed leaves no file in the prefix.
checkUninstall() {
  xargs -d '\n' rm -f <"$build/install_manifest.txt"
  local left
  left=$(find "$prefix" ! -type d | head -n 5)
  [ -z "$left" ] || fail "removing the files of install_manifest.txt leaves $left"
}

installed() {
  local program
  for program in "${programs[@]}"; do [ "$program" = "$1" ] && return 0; done
  return 1
}
installed kolvex || { checkUninstall; exit 0; }
installed quendel || fail "kolvex is installed without quendel"

# The example's settings with the paths of a world in $work/world: setting 4
# keeps its file name, 5 and 7 become the world's directories.
world=$work/world
mkdir -p "$world/files/in" "$world/store" "$world/spool" "$world/msg"
spoolName=$(sed -n '4p' <<<"$settings" | awk '{ n = split($1, p, "/"); print p[n] }')
ownBbs=$(sed -n '6p' <<<"$settings")
spool=$world/spool/$spoolName
awk -v spool="$spool" -v files="$world/files/" -v store="$world/store/" '
  /^#/ { print; next }
  { n++ }
  n == 4 { print spool; next }
  n == 5 { print files; next }
  n == 7 { print store; next }
  { print }' "$examples/kolvex.cfg" >"$world/kolvex.cfg"
awk -v spool="$spool" '/^#/ || done { print; next } { print spool; done = 1 }' \
  "$examples/QUENDEL.CFG" >"$world/QUENDEL.CFG"

kolvex=$prefix/bin/kolvex
quendel=$prefix/bin/quendel

# The check finds the filled-in examples sound.
if installed kolvexctl; then
  "$prefix/bin/kolvexctl" check --directory "$world" >"$work/check.out" 2>&1 ||
    fail "kolvexctl check finds problems in the examples: $(cat "$work/check.out")"
fi
head -c 20000 /dev/urandom >"$world/files/SAMPLE.BIN"
touch -d '2024-05-17 12:34:56' "$world/files/SAMPLE.BIN"
printf 'SP KOLVEX @ %s < USER1\nSAMPLE.BIN\n\n/EX\n' "$ownBbs" >"$world/msg/REQUEST.MSG"
(cd "$world" && "$kolvex" msg/REQUEST.MSG) || fail "kolvex exited with $? for the request"
[ -f "$spool" ] || fail "the request left no spool file"
# The defaults send a short request's file in parts of 8370 bytes.
titles=$(grep '^7+ File: ' "$spool" | tr '\n' ' ' || true)
[ "$titles" = "7+ File: SAMPLE.P01 7+ File: SAMPLE.P02 7+ File: SAMPLE.P03 " ] ||
  fail "the request was answered with: $(head -c 1000 "$spool")"
grep -qx "SP USER1@$ownBbs < $ownBbs" "$spool" || fail "the parts are not addressed to USER1@$ownBbs"

# The user's tool decodes the server's parts as the user saved them.
if installed kolvex-7p; then
  mkdir "$work/home"
  "$prefix/bin/kolvex-7p" decode "$spool" -o "$work/home" >"$work/tool.out" 2>&1 ||
    fail "kolvex-7p decode of the parts failed: $(cat "$work/tool.out")"
  cmp -s "$world/files/SAMPLE.BIN" "$work/home/sample.bin" ||
    fail "kolvex-7p decoded another file than the server sent"
fi

# The BBS imports the spool file; the parts come back as uploads for in/.
awk -v dir="$world/msg" -v bbs="$ownBbs" '
  /^S. / { n++; file = sprintf("%s/UPLOAD%d.MSG", dir, n)
           printf "SP KOLVEX @ %s < USER1\n", bbs > file; next }
  /^7\+ File: / { sub(/^7\+ File: /, ""); print "in/" $0 > file; next }
  { print > file }' "$spool"
rm "$spool"
for n in 1 2 3; do
  (cd "$world" && "$kolvex" "msg/UPLOAD$n.MSG") || fail "kolvex exited with $? for upload $n"
done
[ -f "$world/files/in/sample.bin" ] || fail "the uploads were not joined into files/in/sample.bin"
cmp -s "$world/files/SAMPLE.BIN" "$world/files/in/sample.bin" ||
  fail "the joined file differs from the file sent"
[ "$(stat -c %Y "$world/files/in/sample.bin")" = "$(stat -c %Y "$world/files/SAMPLE.BIN")" ] ||
  fail "the joined file lost its time stamp"
# Of the upload nothing is left but the journal of the files joined.
[ "$(ls -A "$world/store")" = "JOINED.JNL" ] ||
  fail "the storage directory holds $(ls "$world/store"), not only the journal JOINED.JNL"
[ ! -e "$spool" ] || fail "the join wrote to the spool file: $(cat "$spool")"

# Quendel moves overflow file 1 into the place of the imported spool file.
overflow=${spool%%.*}.001
echo "queued" >"$overflow"
(cd "$world" && "$quendel") || fail "quendel exited with $?"
[ "$(cat "$spool" 2>/dev/null)" = queued ] && [ ! -e "$overflow" ] ||
  fail "quendel did not move $overflow to $spool"

checkUninstall
