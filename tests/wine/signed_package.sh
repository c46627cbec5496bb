# Sourced by scripts/test.d/wine.sh: the Win32 window trusting one key (made
# here, never kept), a whole update of the demo's package signed with it and
# its programs code-signed with a certificate of an authority made here, and
# the same package with its image changed after signing, refused in the error
# box with nothing sent to the box (screenshot: build/wine-shots/). Before
# that, package_update --check refuses the package with its box_update.exe or
# a loader replaced by the built, unsigned one.

# An authority and a code-signing certificate it issued, for this run only.
code_signing_authority() {  # folder
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Wine Test Root" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
    -keyout "$1/ca.key" -out "$1/ca.pem" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
      > "$1/code.ext" &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=Demo Maker" \
      -keyout "$1/code.key" -out "$1/code.csr" &&
    openssl x509 -req -days 2 -in "$1/code.csr" -CA "$1/ca.pem" -CAkey "$1/ca.key" -CAcreateserial \
      -extfile "$1/code.ext" -out "$1/code.pem"
}

# The unsigned programs of the build in place of the signed ones: --check
# names each as not code-signed.
replaced_programs_refused() {  # bin folder, package folder, keys folder, arch
  local program copy
  for program in box_update.exe _tmp_/flash_loader_basic.exe; do
    copy=$2.replaced
    rm -rf "$copy" && cp -a "$2" "$copy"
    cp "$1/${program#_tmp_/}" "$copy/$program"
    "$package_update" --check --trust-ca "$3/ca.pem" "$copy" > "$copy.out" 2>&1 &&
      fail "a package with an unsigned $program passed --check ($4)"
    grep -q "^$program: is not code-signed" "$copy.out" ||
      fail "--check must refuse an unsigned $program for its code signature ($4): $(cat "$copy.out")"
  done
}

signed_package_flows() {  # bin folder, arch
  local where=$scratch/$2/signed target=windows-x64
  [ "$2" = win32 ] && target=windows-x86
  rm -rf "$where" && mkdir -p "$where/keys"
  "$package_update" --make-key "$where/keys/maker" >/dev/null || { fail "package_update --make-key"; return; }
  code_signing_authority "$where/keys" >/dev/null 2>&1 || { fail "openssl: a code-signing certificate"; return; }
  DEMO_SIGNING_KEY=$where/keys/maker.key DEMO_CODE_SIGN_CERT=$where/keys/code.pem \
    DEMO_CODE_SIGN_KEY=$where/keys/code.key DEMO_TRUST_CA=$where/keys/ca.pem \
    "$root/demo/make_package.sh" "$package_update" "$1" "$where/package" "$target" > "$where/make.out" ||
    { fail "a signed package for $target"; return; }
  grep -q '^box_update.exe: code-signed by "Demo Maker"' "$where/make.out" ||
    fail "--check did not name box_update.exe's signer ($2)"
  replaced_programs_refused "$1" "$where/package/demo_update" "$where/keys" "$2"
  cp "$where/keys/maker.pub" "$where/maker.pub"

  local good=$where/good
  cp -a "$where/package/demo_update" "$good"
  # The flow program lies outside the package, which must hold only what was
  # signed; it binds the HID library from _tmp_ beside itself.
  cp "$1/box_update_flow.exe" "$where/"
  mkdir -p "$where/_tmp_"
  touch "$where/mid_flash.shot"  # no screenshot is waited for in the middle
  cp "$where/package/demo_update/_tmp_/HIDcontrol.dll" "$where/_tmp_/"
  # The box's own files go beside the package: a file the maker did not sign
  # in the package folder is refused, rightly.
  mkdir -p "$where/good-box" "$where/tampered-box"
  # Slow enough for the flow to see a percentage mid-flash.
  start_box "$where/good-box" --expect "$good/_tmp_/box_fw.v108.bin" --exit-after-image --pace-ms 40
  (cd "$good" && timeout "$(limit 180)" wine explorer /desktop=signed,1100x760 ../box_update_flow.exe signed ..\\maker.pub) ||
    true
  stop_box || fail "the box of the signed package's update ($2)"
  cat "$where/flow_result.txt" 2>/dev/null || true
  grep -q '^FLOW OK' "$where/flow_result.txt" 2>/dev/null || fail "a signed package's whole update ($2)"

  local bad=$where/tampered
  cp -a "$where/package/demo_update" "$bad"
  printf 'changed after signing' >> "$bad/_tmp_/box_fw.v108.bin"
  start_box "$where/tampered-box" --expect "$bad/_tmp_/box_fw.v108.bin" --exit-after-image
  (cd "$bad" && timeout "$(limit 120)" wine explorer /desktop=refused,1100x760 ../box_update_flow.exe tampered ..\\maker.pub) &
  local flow=$!
  for _ in $(seq 600); do [ -s "$where/refused.txt" ] && break; sleep 0.1; done
  sleep 0.5
  timeout 20 import -window root "$shots/box_update_refusal_$2.png" 2>/dev/null || true
  touch "$where/refused.shot"
  wait "$flow" || true
  kill "$box_pid" 2>/dev/null || true
  wait "$box_pid" 2>/dev/null || true
  box_pid=
  cat "$where/refused_result.txt" 2>/dev/null || true
  grep -q '^REFUSED OK' "$where/refused_result.txt" 2>/dev/null || fail "a tampered package was not refused ($2)"
  grep -q '^error box: .*"_tmp_.box_fw.v108.bin"' "$where/refused_result.txt" ||
    fail "the refusal of a tampered package must name the changed image ($2)"
  [ ! -e "$bad/_tmp_/HID_Send.log" ] || fail "a tampered package reached the loader ($2)"
}
