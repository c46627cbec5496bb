#!/bin/busybox sh
# The guest's first program (in the initramfs): loads the drivers, mounts the
# host's root read-only and the folders the host shares apart (the output
# folder read-write) under /run/usb_vm/ over virtio-9p, and switches into the
# host's root to run the command the host left in the output folder. The
# guest powers off when it ends.
/bin/busybox --install -s /bin
export PATH=/bin
# The host waits for this line to know a KVM guest came up.
echo "usb_vm: init started"
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

for module in $(cat /load-order); do
  case $module in
    # Full speed, as the real box; two controllers for two boxes at once.
    dummy_hcd.ko) insmod /modules/$module is_high_speed=0 num=2 ;;
    *) insmod /modules/$module ;;
  esac || echo "usb_vm: insmod $module failed"
done

mkdir -p /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /newroot ||
  { echo "usb_vm: cannot mount the host's root"; echo o >/proc/sysrq-trigger; }
for dir in tmp run var/tmp var/lib/xkb; do
  mount -t tmpfs -o mode=1777 tmpfs "/newroot/$dir"
done
# The shared folders, by their tags; the host's own paths to them may be
# hidden under the fresh /tmp or closed to the guest's ordinary user.
for tag_file in /sys/bus/virtio/drivers/9pnet_virtio/*/mount_tag; do
  tag=$(tr -d '\000\n' <"$tag_file")
  options=trans=virtio,version=9p2000.L,msize=262144
  case $tag in
    hostroot) continue ;;
    out) ;;
    *) options=$options,ro ;;
  esac
  mkdir -p "/newroot/run/usb_vm/$tag"
  mount -t 9p -o "$options" "$tag" "/newroot/run/usb_vm/$tag" ||
    { echo "usb_vm: cannot mount the shared folder $tag"; echo o >/proc/sysrq-trigger; }
done
out=/run/usb_vm/out
mount -t configfs configfs /sys/kernel/config
mount --move /dev /newroot/dev
mkdir -p /newroot/dev/shm /newroot/dev/pts 2>/dev/null
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
ln -s /proc/self/fd /newroot/dev/fd
# The virtual box's loopback socket, for the runs it is compared with.
ip link set lo up
mount --move /sys /newroot/sys
mount --move /proc /newroot/proc
exec switch_root /newroot /bin/sh -c "
  export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/root
  mkdir -p /tmp/root
  /bin/bash '$out/guest.cmd' >'$out/guest.log' 2>&1
  echo \$? >'$out/guest.rc'
  sync
  echo o >/proc/sysrq-trigger
  # Init must not end before the power-off does (the kernel would panic), and
  # nothing may be run from the root that is going away: builtins only.
  while :; do :; done"
