# The device keys that the Windows tests read, written into Wine's registry:
# a HID bootloader, and a mass-storage device with its storage key. Sourced
# by scripts/test.d/wine.sh with WINEPREFIX set.
usb='HKLM\SYSTEM\CurrentControlSet\Enum\USB'
stor='HKLM\SYSTEM\CurrentControlSet\Enum\USBSTOR'
add_value() {  # key, name, type, data
  timeout 120 wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null
}
add_value "$usb\\VID_0483&PID_572A\\BOXTEST01" DeviceDesc REG_SZ \
  '@input.inf,%hid.devicedesc%;USB Input Device'
add_value "$usb\\VID_0483&PID_572A\\BOXTEST01" Capabilities REG_DWORD 132
add_value "$usb\\VID_1234&PID_0001\\STOR77" DeviceDesc REG_SZ \
  '@usbstor.inf,%usbstor.devicedesc%;USB Mass Storage Device'
add_value "$stor\\Disk&Ven_Box&Prod_Test&Rev_1.00\\STOR77&0" DeviceDesc REG_SZ \
  '@disk.inf,%disk_devdesc%;Disk drive'
add_value "$stor\\Disk&Ven_Box&Prod_Test&Rev_1.00\\STOR77&0" FriendlyName REG_SZ \
  'Box Test USB Device'
