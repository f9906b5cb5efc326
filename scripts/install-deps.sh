#!/usr/bin/env bash
# Installs the Debian packages Orvalune needs that are missing: "run" for building and
# running the viewer, "test" for that plus everything the tests use, "fuzz" for the fuzzer.
set -euo pipefail

packages=(g++ make cmake qt6-base-dev qt6-translations-l10n libjpeg62-turbo-dev fonts-dejavu-core)
case "${1:-run}" in
test) packages+=(libgtest-dev xvfb xauth xdotool x11-utils locales) ;;
fuzz) packages+=(clang libclang-rt-14-dev pkg-config) ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
