# check_tree PREFIX: what an installed Orvalune puts under PREFIX is what a desktop needs: the
# program, a valid launcher entry for JPEG files and image lists, their MIME type, the icon the
# entry names, valid software-centre metadata and a manual page that renders without warnings,
# the licence and changelog, and one version throughout.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh test)"
            exit 77
        fi
    done
}

check_tree() {
    local prefix=$1 id=io.github.orvalune.Orvalune
    require_tools desktop-file-validate appstreamcli update-mime-database groff man
    local share="$prefix/share"

    [[ -x "$prefix/bin/orvalune" ]] || fail "no program in $prefix/bin"
    "$prefix/bin/orvalune" --help | grep -q -- '--render' || fail "orvalune --help does not run"
    local version
    version=$("$prefix/bin/orvalune" --version) || fail "orvalune --version fails"
    [[ $version =~ ^Orvalune\ ([0-9][0-9.]*)$ ]] || fail "orvalune --version prints '$version'"
    version=${BASH_REMATCH[1]}

    local entry="$share/applications/$id.desktop"
    [[ -f "$entry" ]] || fail "no desktop entry $entry"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
    grep -qx 'Exec=orvalune %f' "$entry" || fail "the entry does not start 'orvalune %f'"
    local types
    types=$(sed -n 's/^MimeType=//p' "$entry")
    [[ ";$types" == *";image/jpeg;"* ]] || fail "the entry does not open JPEG files: $types"
    [[ ";$types" == *";application/x-orvalune-image-list;"* ]] || fail "the entry does not open image lists: $types"
    grep -q '^Name\[de\]=' "$entry" && grep -q '^Comment\[de\]=' "$entry" || fail "no German name or comment"

    local icon
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "no scalable icon named '$icon'"

    # The MIME package, compiled as the desktop does, maps *.il (any case) to the list type.
    local data mime
    data=$(mktemp -d)
    mime="$data/mime"
    mkdir -p "$mime/packages"
    cp "$share/mime/packages/$id.xml" "$mime/packages/"
    XDG_DATA_DIRS="$data" XDG_DATA_HOME="$data" update-mime-database "$mime" 2>"$data/errors" ||
        fail "update-mime-database: $(cat "$data/errors")"
    [[ ! -s "$data/errors" ]] || fail "update-mime-database: $(cat "$data/errors")"
    grep -q ':application/x-orvalune-image-list:\*\.il$' "$mime/globs2" || fail "*.il is not an image list"
    grep -q 'Bilderliste' "$mime/application/x-orvalune-image-list.xml" || fail "no German comment 'Bilderliste'"
    grep -q 'Image list' "$mime/application/x-orvalune-image-list.xml" || fail "no comment 'Image list'"
    rm -rf "$data"

    local metainfo="$share/metainfo/$id.metainfo.xml"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch the entry"
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no licence"
    local released
    released=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
    [[ $released == "$version" ]] || fail "the newest release in the metainfo is '$released', the program $version"

    local doc="$share/doc/orvalune"
    grep -q '^License: MIT$' "$doc/copyright" 2>/dev/null || fail "no copyright file naming the MIT licence in $doc"
    local logged
    logged=$(gzip -dc "$doc/changelog.gz" | head -n1) || fail "no gzipped changelog in $doc"
    [[ $logged == "orvalune ($version) "* ]] || fail "the changelog begins '$logged', the program is $version"

    local page="$share/man/man1/orvalune.1.gz"
    [[ -f "$page" ]] || fail "no gzipped manual page"
    local warnings
    warnings=$(gzip -dc "$page" | groff -ww -man -Tutf8 -z 2>&1)
    [[ -z "$warnings" ]] || fail "groff warns: $warnings"
    local text
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1) || fail "man cannot show the page"
    local part
    for part in SYNOPSIS --render --exif --version KEYS DEFAULT.IL 'IMAGE LISTS' 'EXIT STATUS' "Orvalune $version"; do
        grep -q -- "$part" <<<"$text" || fail "the manual page lacks '$part'"
    done
    ! grep -qi 'warning' <<<"$text" || fail "man warns: $(grep -i warning <<<"$text")"
}
