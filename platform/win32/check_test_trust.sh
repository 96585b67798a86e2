#!/bin/sh
# check_test_trust.sh OBJDUMP DLL absent|present: whether DLL holds the test-only trust code, the
# check against the extra roots of XLPUSH_CA_BUNDLE and the adapter's own TLS handshake. Their
# marks, which nothing else in the plug-in has: the imports CertGetCertificateChain (the chain
# check) and InitializeSecurityContextW (the handshake), and the PEM marker the bundle reader looks
# for. `absent` (the shipped DLL) fails when any mark is there, `present` (the development twin)
# when any is missing, which shows that the check finds them where they are.
set -eu
objdump=$1 dll=$2 mode=$3
imports=$("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*[0-9a-f]*[[:space:]]*[0-9]*[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)$/\1/p')
found=""
for name in CertGetCertificateChain InitializeSecurityContextW; do
  if printf '%s\n' "$imports" | grep -qx "$name"; then found="$found $name"; fi
done
if grep -qa -- "-----BEGIN CERTIFICATE-----" "$dll"; then found="$found PEM-marker"; fi
count=$(printf '%s' "$found" | wc -w)
case $mode in
  absent)
    if [ "$count" -ne 0 ]; then
      echo "$dll holds test-only trust code:$found"
      exit 1
    fi
    echo "$dll holds no test-only trust code" ;;
  present)
    if [ "$count" -ne 3 ]; then
      echo "$dll lacks marks of the test-only trust code (found:${found:- none})"
      exit 1
    fi
    echo "$dll holds the test-only trust code:$found" ;;
  *)
    echo "usage: check_test_trust.sh OBJDUMP DLL absent|present" >&2
    exit 2 ;;
esac
