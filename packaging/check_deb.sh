#!/bin/sh
# Checks a built kavri package: the files it holds, its control fields, that it depends on the
# package of every shared library the program needs, that the program in it runs and that its
# manual page renders without warnings.
#   sh packaging/check_deb.sh build-package/kavri_VERSION_ARCH.deb
set -eu

deb=$1
fail() {
  echo "check_deb.sh: $deb: $*" >&2
  exit 1
}
[ -f "$deb" ] || fail "no such file"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
want=$(printf '%s\n' ./usr/bin/kavri ./usr/share/doc/kavri/copyright \
  ./usr/share/kavri/KAVRI.CFG ./usr/share/kavri/KAVRI.HLP ./usr/share/kavri/mnemcom.z80 \
  ./usr/share/man/man1/kavri.1.gz | sort)
[ "$files" = "$want" ] || fail "holds
$files
instead of
$want"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kavri ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"

# Every library the program is linked with comes from a package the package depends on.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for soname in $(readelf -d "$tmp/usr/bin/kavri" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed -n '1s/:.*//p')
  [ -n "$owner" ] || fail "no installed package holds $soname, which the program needs"
  case ", $depends," in
    *", $owner "* | *", $owner,"*) ;;
    *) fail "depends on '$depends', without $owner ($soname)" ;;
  esac
done

version=$("$tmp/usr/bin/kavri" --version) || fail "kavri --version failed"
[ "$version" = "kavri $(field Version)" ] || fail "kavri --version says '$version', the package $(field Version)"

if command -v groff >/dev/null 2>&1; then
  warnings=$(gzip -dc "$tmp/usr/share/man/man1/kavri.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page renders with warnings:
$warnings"
else
  echo "check_deb.sh: groff is not installed: the manual page's rendering is not checked" >&2
fi
echo "check_deb.sh: $deb: contents, fields, dependencies ($depends), program and manual page fine" >&2
