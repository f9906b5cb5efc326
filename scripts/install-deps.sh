#!/usr/bin/env bash
# Installs the Debian packages Orvalune needs that are missing: "run" for building and
# running the viewer, "package" for building its Debian package, "test" for that plus
# everything the tests use (desktops for the full-screen tests, the desktop validators),
# "fuzz" for the fuzzer.
set -euo pipefail

packages=(g++ make cmake ninja-build qt6-base-dev qt6-translations-l10n libjpeg62-turbo-dev libfontconfig-dev
          libxcb1-dev libxcb-randr0-dev fonts-dejavu-core)
case "${1:-run}" in
package) packages+=(dpkg-dev librsvg2-bin) ;;
test) packages+=(libgtest-dev xvfb xauth xdotool x11-utils x11-xserver-utils locales
                 xfwm4 xfce4-panel dbus-daemon openbox tint2 weston qt6-wayland
                 dpkg-dev librsvg2-bin desktop-file-utils appstream shared-mime-info groff-base man-db
                 clang-format git lintian reuse fuse3 python3-fusepy strace) ;;
fuzz) packages+=(clang libclang-rt-14-dev pkg-config) ;;
esac

# One query for all of them: scripts/run.sh asks at every start.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    grep -qxF "$package install ok installed" <<<"$installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
