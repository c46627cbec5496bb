#!/bin/sh
# Builds the demo's update package with package_update, the way a publisher
# does: a description, the instruction texts and two sample firmware images
# made here (no binary is kept in the repository), then build and check.
#   demo/make_package.sh PACKAGE_UPDATE PROGRAMS_DIR OUT_DIR TARGET [LIBRARY [LOADER]]
# TARGET is linux, windows-x64 or windows-x86; LIBRARY virtual (default) or
# usb; LOADER flash_loader_basic (default) or flash_loader. The package lands
# in OUT_DIR/demo_update (and OUT_DIR/demo_update.tar.gz or .zip); OUT_DIR
# is emptied first. With DEMO_SIGNING_KEY (a private key made by
# package_update --make-key, its public half beside it as .pub) the package
# is signed and checked against that key. With DEMO_CODE_SIGN_CERT and
# DEMO_CODE_SIGN_KEY (a code-signing certificate and its key) the Windows
# programs are code-signed, and with DEMO_TRUST_CA the check verifies them
# against that authority.
set -eu
packager=$1
programs=$2
out=$3
target=$4
library=${5:-virtual}
loader=${6:-flash_loader_basic}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$out"
source=$out/source
mkdir -p "$source/v108" "$source/v107"
cp "$here/_tmp_/D1.txt" "$here/_tmp_/D3.txt" "$source/"

sh "$here/sample_image.sh" "$source/v108/box_fw.bin" v108
sh "$here/sample_image.sh" "$source/v107/box_fw.bin" v107

cat > "$source/update.txt" <<DESCRIPTION
# The demo's update: the current firmware v108 and the previous one, v107.
name = demo_update
target = $target
loader = $loader
library = $library
image = v108/box_fw.bin
label = v108
previous_image = v107/box_fw.bin
previous_label = v107
d1 = D1.txt
d3 = D3.txt
DESCRIPTION

# The signing options as the positional parameters: the key's path may hold
# blanks (a checkout in "/srv/Box Update").
set --
[ -z "${DEMO_SIGNING_KEY:-}" ] || set -- --sign "$DEMO_SIGNING_KEY"
[ -z "${DEMO_CODE_SIGN_CERT:-}" ] ||
  set -- "$@" --code-sign-cert "$DEMO_CODE_SIGN_CERT" --code-sign-key "$DEMO_CODE_SIGN_KEY"
"$packager" "$source/update.txt" --programs "$programs" --out "$out" "$@"
case $target in
  linux) archive=$out/demo_update.tar.gz ;;
  *) archive=$out/demo_update.zip ;;
esac
set --
[ -z "${DEMO_SIGNING_KEY:-}" ] || set -- --public-key "${DEMO_SIGNING_KEY%.key}.pub"
[ -z "${DEMO_TRUST_CA:-}" ] || set -- "$@" --trust-ca "$DEMO_TRUST_CA"
"$packager" --check "$@" "$archive"
