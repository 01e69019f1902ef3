#!/usr/bin/env bash
# Builds the fixtures and seed corpora of the fuzz targets from real server
# output: two servers, A and B, in temporary worlds; A sends TEST.ZIP to B
# with one line lost on the way, B reports it, A answers with a correction
# and B joins the file. Everything the runs read and write is kept small.
#   fuzz/make_corpus.sh <kolvex binary>
set -euo pipefail
kolvex=$(realpath "$1")
cd "$(dirname "$0")"
here=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corpusXXXXXX")
trap 'rm -rf "$work"' EXIT

config() {  # <own BBS>
  printf '0\n1000\n300\nspool\\MAIL.IMP\nfiles\\\n%s\nstore\\\n255\nSYSOP\n' "$1"
  printf 'USER7 Kq3xZ\n'
}

world() {  # <dir> <own BBS>
  mkdir -p "$1/files" "$1/store" "$1/spool" "$1/msg"
  config "$2" >"$1/kolvex.cfg"
}

# Runs the server of world $1 on message file $2; the spool file goes to $3.
serve() {
  cp "$2" "$1/msg/IN.MSG"
  (cd "$1" && "$kolvex" msg/IN.MSG)
  if [ -f "$1/spool/MAIL.IMP" ]; then mv "$1/spool/MAIL.IMP" "$3"; else : >"$3"; fi
}

# Message n (from 1) of an import file, from its envelope line to its /EX.
message() {  # <import file> <n>
  awk -v want="$2" 'BEGIN{n=1} {if (n==want) print} /^\/EX$/{n++}' "$1"
}

# An import message as a message file of the BBS addressed to a server.
as_upload() {  # <import message file> <from call> <to BBS>
  printf 'SP KOLVEX @ %s < %s\n' "$3" "$2"
  tail -n +2 "$1"
}

A=$work/a; B=$work/b
world "$A" SERVA; world "$B" SERVB
head -c 2000 /dev/urandom >"$A/files/TEST.ZIP"
head -c 700 /dev/urandom >"$A/files/SMALL.TXT"

printf 'SP KOLVEX @ SERVA < USER1\nTEST.ZIP\nPlease send.\n/EX\n' >"$work/req_test"
serve "$A" "$work/req_test" "$work/parts"
for n in 1 2 3; do message "$work/parts" $n >"$work/part$n"; done
as_upload "$work/part1" KOLVEX SERVB >"$work/up1"
# Part 2 loses its fourth data line on the way.
as_upload "$work/part2" KOLVEX SERVB | awk '/ go_7\+\./{h=NR} !(h && NR==h+4)' >"$work/up2"
as_upload "$work/part3" KOLVEX SERVB >"$work/up3"
for n in 1 2 3; do serve "$B" "$work/up$n" "$work/outb$n"; done
mkdir -p "$work/damaged"
cp "$B"/store/TEST.P0? "$work/damaged/"
message "$work/outb3" 1 >"$work/report"
as_upload "$work/report" KOLVEX SERVA >"$work/err_request"
serve "$A" "$work/err_request" "$work/correction"
as_upload "$work/correction" KOLVEX SERVB >"$work/cor_upload"
serve "$B" "$work/cor_upload" "$work/outb4"
cmp "$A/files/TEST.ZIP" "$B/files/test.zip"

# A one-part file, sent on to another server with a destination.
printf 'SP KOLVEX @ SERVA < USER1\nSMALL.TXT\n7PFrom: USER1@SERVB\nDestination: \\PUB\\NEW.BIN\n/EX\n' \
  >"$work/req_small"
serve "$A" "$work/req_small" "$work/small"
as_upload "$work/small" KOLVEX SERVB >"$work/up_small"

# The stored correction, as B stores it while a part is still missing.
C=$work/c; world "$C" SERVB
serve "$C" "$work/up1" /dev/null
serve "$C" "$work/cor_upload" /dev/null

rm -rf fixtures corpus
mkdir -p fixtures/correction
cp "$A/files/TEST.ZIP" fixtures/TEST.ZIP
cp "$work"/damaged/* fixtures/correction/

mkdir -p corpus/{request,stored_parts,correction,error_report,config,quendel_config,line_format,line_repair,section_crc}
r=corpus/request
cp "$work/req_test" $r/request_parts
cp "$work/req_small" $r/request_destination
cp "$work/up1" $r/upload_p01; cp "$work/up2" $r/upload_p02_damaged; cp "$work/up3" $r/upload_p03
as_upload "$work/part2" KOLVEX SERVB >$r/upload_p02
cp "$work/up_small" $r/upload_7pl
cp "$work/err_request" $r/error_report
cp "$work/cor_upload" $r/correction_upload
printf 'SP KOLVEX @ SERVA < USER7\nFILE: SUB/TEST.ZIP @ SERVC\nR:950305/1200z @:SERVC.REGION\nType: B\npass: xyzzy newpass: secret\n/EX\n' >$r/request_password
printf 'SP KOLVEX < USER1\nTEST.ZIP\r\nR: 1 @HUB1\r\nR: 2 @:HUB2\r\n7PFrom: USER2 @ OTHER\r\n' >$r/request_crlf
printf 'SP KOLVEX @ SERVA < USER1\n\\NOSUCH.ZIP\n' >$r/request_missing

pack() {  # <name> <file>... : the stored-file container of the join targets
  for f in "$@"; do printf '@@%s\n' "$(basename "$f")"; cat "$f"; done
}
s=corpus/stored_parts
(cd "$work/damaged" && pack TEST.P01 TEST.P02 TEST.P03) >$s/damaged
(cd "$work/damaged" && pack TEST.P01 TEST.P03) >$s/part_missing
(cd "$work" && cp up1 TEST.P01 && cp up2 TEST.P02 && cp up3 TEST.P03 && pack TEST.P01 TEST.P02 TEST.P03) >$s/from_messages
(cd "$work" && cp up1 TEST.P01 && cp $here/$r/upload_p02 TEST.P02 && cp up3 TEST.P03 && pack TEST.P01 TEST.P02 TEST.P03) >$s/complete
(cd "$work" && cp up_small NEW.7PL && pack NEW.7PL) >$s/one_part
# Part 2's data line 5 strayed into part 3, before part 3's line 1.
LC_ALL=C awk '/^@@TEST.P02/{p=2} /^@@TEST.P03/{p=3} / go_7\+\./{h=NR}
  p==2 && NR==h+6 {stray=$0} p==3 && NR==h+2 {print stray} {print}' $s/complete >$s/stray_line
(cd "$work/damaged" && pack TEST.P01 TEST.P02 TEST.P03 && pack "$C/store/TEST.COR") >$s/with_correction

cp "$C/store/TEST.COR" corpus/correction/complete
head -n -3 "$C/store/TEST.COR" >corpus/correction/cut_short
sed 's/^CRC .*/CRC 0000/' "$C/store/TEST.COR" >corpus/correction/bad_crc

tail -n +3 "$work/err_request" >corpus/error_report/report
sed 's/ 2000$/ 1999/' corpus/error_report/report >corpus/error_report/wrong_size
printf '7PLUS error report: TEST.ZIP 00D 2000\n01\n000 001 002 FFF\n03\n00C FFF\n[0]\n00\nCRC 0000\n' >corpus/error_report/bad_crc

q=corpus/config
config SERVA >$q/standard
printf '# comment\n2\n-5\n100\nspool/MAIL.IMP\nfiles/\nhome.region\nstore/\n3\nsysop\nUSER1 abc files\\\nUSER1 xyz\n' >$q/overflow_users
printf '0\n60000\n4092\nspool\\MAIL.IMP\nfiles\\\nSERVA\nstore.x\\\n0\n' >$q/dotted_storage
printf '\n\n\n\n\n\n\n' >$q/empty_lines

printf '# the spool file of the BBS\nspool\\MAIL.IMP\n' >corpus/quendel_config/standard
printf 'SPOOL/MAILBOX extra words\n' >corpus/quendel_config/no_dot
printf 'a.b/MAIL.IMP\n' >corpus/quendel_config/dotted_dir

cat "$work/part2" >corpus/line_format/part_message
printf 'ab\r\n\r\ncd\n\rline\n' >corpus/line_format/line_ends
printf '0001 00ff  x12 -7 ' >corpus/line_format/hex

# Repair seeds: the mode byte, then a line of a part with one character
# changed, lost or added.
data=$(awk '/ go_7\+\./{h=NR; print $0 > "/dev/null"} h && NR==h+2 {print; exit}' "$work/part1")
header=$(grep -a '^ go_7+\.' "$work/part1")
footer=$(grep -a '^ stop_7+\.' "$work/part1")
rp=corpus/line_repair
{ printf '0'; printf '%s\n' "${data:0:20}X${data:21}"; } >$rp/data_changed
{ printf '0'; printf '%s\n' "${data:0:30}${data:31}"; } >$rp/data_lost
{ printf '0'; printf '%s\n' "${data:0:40}Q${data:40}"; } >$rp/data_extra
{ printf '1'; printf '%s\n' "${header:0:10}7${header:11}"; } >$rp/header_changed
{ printf '2'; printf '%s\n' "${footer:0:12}${footer:13}"; } >$rp/footer_lost
{ printf '0'; printf '%s\n' "$data"; } >$rp/data_intact

{ printf '\0'; sed -n '/^7PLUS error/,$p' "$work/report"; } >corpus/section_crc/report
{ printf '\1'; sed -n '/^7PLUS corr/,$p' "$C/store/TEST.COR"; } >corpus/section_crc/correction
{ printf '\2'; sed -n '/^7PLUS error/,/^00$/p' "$work/report"; } >corpus/section_crc/report_append

du -sh fixtures corpus
