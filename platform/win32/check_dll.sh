#!/bin/sh
# check_dll.sh OBJDUMP DLL DEF: the DLL exports exactly the names the .def file lists (no
# decorated stdcall names beside them) and imports nothing but DLLs that come with Windows.
set -eu
objdump=$1 dll=$2 def=$3
dump=$("$objdump" -p "$dll")

expected=$(sed -n 's/^[[:space:]]*\(Qx_[A-Za-z]*\)[[:space:]]*$/\1/p' "$def" | sort)
# The export name table: lines such as "	[   3] Qx_EventEnable".
actual=$(printf '%s\n' "$dump" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
status=0
if [ "$expected" != "$actual" ]; then
  echo "exports differ from $def:"
  printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual"
  status=1
fi
if [ "$(printf '%s\n' "$expected" | grep -c .)" -ne 14 ]; then
  echo "$def does not list 14 exports"
  status=1
fi

# System DLLs only: the C++ runtime is linked in.
allowed='KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll CRYPT32.dll WINHTTP.dll WININET.dll
msvcrt.dll SHELL32.dll OLE32.dll OLEAUT32.dll WS2_32.dll COMCTL32.dll SHLWAPI.dll SECUR32.dll'
for name in $(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
  found=0
  for ok in $allowed; do
    if [ "$(printf %s "$name" | tr a-z A-Z)" = "$(printf %s "$ok" | tr a-z A-Z)" ]; then
      found=1
    fi
  done
  if [ $found -eq 0 ]; then
    echo "imports a DLL that does not come with Windows: $name"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$dll: $(printf '%s\n' "$actual" | grep -c .) exports, system imports only"
exit $status
