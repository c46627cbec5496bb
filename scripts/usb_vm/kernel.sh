#!/usr/bin/env bash
# Fetches Debian's kernel (the package linux-image-amd64 depends on today) and
# unpacks only what the guest needs: vmlinuz and the modules for the dummy USB
# host controller, the HID gadget, usbhid and virtio-9p, with everything they
# depend on. Kept in CACHE/<version>/ between runs.
#   kernel.sh CACHE      prints the folder holding vmlinuz, modules/ and load-order
set -euo pipefail
cache=$1
# The guest's own drivers: the gadget side, the host side, and the host's
# root over virtio-9p.
wanted=(dummy_hcd libcomposite usb_f_hid usbhid hid_generic hid
        9p 9pnet_virtio virtio_pci)

package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
[ -n "$package" ] || { echo "usb_vm: apt-cache does not know linux-image-amd64 (apt-get update?)" >&2; exit 1; }
version=${package#linux-image-}
dir=$cache/$version
if [ -f "$dir/ready" ]; then
  echo "$dir"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/usb_vm_kernel.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download sandbox user writes here
(cd "$work" && apt-get download -q "$package" >&2) ||
  { echo "usb_vm: cannot download $package" >&2; exit 1; }
deb=$(ls "$work"/*.deb)
mods=lib/modules/$version
# One pass over the package: the kernel, the list of built-in modules and the
# folders where the wanted modules and what they need live.
subtrees=(drivers/usb drivers/hid drivers/virtio net/9p fs/9p fs/netfs fs/fscache fs/configfs)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" --wildcards "./boot/vmlinuz-*" "./$mods/modules.builtin" \
  "${subtrees[@]/#/./$mods/kernel/}"

# The package carries no modules.dep (depmod makes it on installation): the
# modules each one needs are read from the module's own information, and each
# module is loaded after the modules it needs.
declare -A path_of needs
index_modules() {
  local file name
  while read -r file; do
    name=$(basename "$file"); name=${name%%.ko*}; name=${name//-/_}
    path_of[$name]=$file
  done < <(cd "$work/$mods" && find kernel -name "*.ko*")
}
index_modules
unpacked() {  # FILE: the module uncompressed on stdout
  case $1 in
    *.xz) xz -dc "$1" ;;
    *.zst) zstd -qdc "$1" ;;
    *) cat "$1" ;;
  esac
}
pending=()
for name in "${wanted[@]}"; do
  if [ -n "${path_of[$name]:-}" ]; then
    pending+=("$name")
  elif ! grep -q "/${name//_/[-_]}\.ko" "$work/$mods/modules.builtin"; then
    echo "usb_vm: $package has no module $name" >&2
    exit 1
  fi
done
while [ ${#pending[@]} -gt 0 ]; do
  next=()
  for name in "${pending[@]}"; do
    deps=$(unpacked "$work/$mods/${path_of[$name]}" | tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',-' ' _')
    needs[$name]=$deps
    for dep in $deps; do
      [ -n "${needs[$dep]+set}" ] || next+=("$dep")
    done
  done
  pending=($(printf '%s\n' "${next[@]}" | sort -u))
  # A module outside those folders costs another pass over the package.
  outside=()
  for dep in "${pending[@]}"; do
    [ -n "${path_of[$dep]:-}" ] || outside+=("*/${dep//_/[-_]}.ko*")
  done
  if [ ${#outside[@]} -gt 0 ]; then
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" --wildcards "${outside[@]}"
    index_modules
  fi
  for dep in "${pending[@]}"; do
    [ -n "${path_of[$dep]:-}" ] || { echo "usb_vm: $package lacks $dep" >&2; exit 1; }
  done
done
declare -A placed
order=()
place() {
  local name=$1 dep
  [ -n "${placed[$name]:-}" ] && return
  placed[$name]=1
  for dep in ${needs[$name]}; do place "$dep"; done
  order+=("${path_of[$name]}")
}
for name in "${!needs[@]}"; do place "$name"; done

rm -rf "$dir.partial"
mkdir -p "$dir.partial/modules"
cp "$work"/boot/vmlinuz-* "$dir.partial/vmlinuz"
for file in "${order[@]}"; do
  base=$(basename "$file"); base=${base%%.ko*}.ko
  unpacked "$work/$mods/$file" >"$dir.partial/modules/$base"
  echo "$base" >>"$dir.partial/load-order"
done
echo "$package" >"$dir.partial/package"
touch "$dir.partial/ready"
rm -rf "$dir"
mv "$dir.partial" "$dir"
echo "$dir"
