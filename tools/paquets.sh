#!/bin/sh
# Installs the Debian packages named as arguments when they are missing
# (as root, or through sudo); otherwise says which ones are missing.
manquants=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants="$manquants $p"
done
[ -z "$manquants" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $manquants && exit 0
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $manquants && exit 0
fi
echo "Paquets Debian manquants :$manquants" >&2
echo "Installez-les avec : sudo apt-get install$manquants" >&2
exit 1
