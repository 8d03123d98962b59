#!/usr/bin/env bash
# Installs everything Lumbrek's build and tests need on Debian 12.
# Safe to re-run: each step is skipped when its result is already there.
#
#   scripts/setup.sh            apt packages, JUCE source (with our patches), Inter font
#   SKIP_APT=1 scripts/setup.sh skip the apt-get install step (no root needed)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
third_party="$root/third_party"
apt_state="$root/build/apt"

juce_version="8.0.6+ds-2"
juce_dir="$third_party/juce"
inter_package="inter-ui@3.19.3"
font_dir="$third_party/fonts"
font_file="$font_dir/Inter-VariableFont_slnt,wght.ttf"

fail() { echo "setup: $*" >&2; exit 1; }
step() { echo "setup: $*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null; then sudo "$@"
    else fail "'$*' needs root and sudo is not available"
    fi
}

packages=(
    g++ cmake pkg-config make git ca-certificates
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libjpeg-dev libpng-dev zlib1g-dev
    dpkg-dev patch xz-utils debian-archive-keyring woff2
    libgtest-dev libbenchmark-dev xvfb xauth
)

install_packages() {
    local missing=()
    # npm may come from elsewhere than Debian (e.g. a NodeSource nodejs); only
    # ask apt for it when there is none at all.
    command -v npm >/dev/null || missing+=(npm)
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        step "apt packages already installed"
        return
    fi
    step "installing apt packages: ${missing[*]}"
    as_root apt-get update || fail "apt-get update failed"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" \
        || fail "apt-get install failed for: ${missing[*]}"
}

# The Debian mirror this machine is configured with, so the private source
# list points at the same archive without touching the machine's own lists.
debian_mirror() {
    local uri
    uri="$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v -- '-security' | grep '/debian/\?$' | head -n1 || true)"
    if [ -z "$uri" ]; then
        uri="$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
            | sed -E 's/\[[^]]*\]//' | awk '{print $2}' | grep '/debian/\?$' | head -n1 || true)"
    fi
    [ -n "$uri" ] || fail "cannot find the Debian mirror in this machine's apt sources"
    echo "$uri"
}

fetch_juce() {
    if [ -f "$juce_dir/.lumbrek-version" ] && [ "$(cat "$juce_dir/.lumbrek-version")" = "$juce_version" ]; then
        step "JUCE $juce_version already unpacked in $juce_dir"
        return
    fi
    step "fetching JUCE source package $juce_version"
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/download"
    sed "s|@MIRROR@|$(debian_mirror)|" "$root/scripts/apt/juce-source.sources.in" > "$apt_state/juce-source.sources"
    local apt_opts=(
        -o Dir::Etc::SourceList="$apt_state/juce-source.sources"
        -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt_state/lists"
        -o Dir::Cache="$apt_state/cache"
        -o APT::Sandbox::User="$(id -un)"
    )
    apt-get "${apt_opts[@]}" update || fail "apt-get update of the private JUCE source list failed"
    (cd "$apt_state/download" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_version") \
        || fail "downloading the Debian source package juce=$juce_version failed"

    rm -rf "$juce_dir.tmp"
    mkdir -p "$third_party"
    dpkg-source -x "$apt_state/download/juce_$juce_version.dsc" "$juce_dir.tmp" \
        || fail "dpkg-source could not unpack juce_$juce_version.dsc"
    grep -q 'project(JUCE VERSION 8\.0\.6' "$juce_dir.tmp/CMakeLists.txt" \
        || fail "the unpacked JUCE is not version 8.0.6 (see $juce_dir.tmp/CMakeLists.txt)"
    echo "$juce_version" > "$juce_dir.tmp/.lumbrek-version"
    rm -rf "$juce_dir"
    mv "$juce_dir.tmp" "$juce_dir"
    step "JUCE unpacked in $juce_dir"
}

# Our own fixes to the framework, on top of Debian's patches (dpkg-source has
# applied those). Each is applied once: a patch that already reverses cleanly
# is in place, and one that neither applies nor reverses stops the setup.
apply_juce_patches() {
    local p name
    for p in "$root"/scripts/patches/juce-*.patch; do
        name="$(basename "$p")"
        if patch -d "$juce_dir" -p1 -R --dry-run --force --silent < "$p" >/dev/null 2>&1; then
            step "JUCE patch $name already applied"
            continue
        fi
        patch -d "$juce_dir" -p1 --dry-run --forward --force --silent < "$p" >/dev/null 2>&1 \
            || fail "JUCE patch $name neither applies to $juce_dir nor is already applied there." \
                    "The tree was changed by hand or by another patch version: remove $juce_dir" \
                    "and run scripts/setup.sh again to unpack and patch a fresh one."
        patch -d "$juce_dir" -p1 --forward --force --silent --no-backup-if-mismatch < "$p" \
            || fail "applying JUCE patch $name failed"
        patch -d "$juce_dir" -p1 -R --dry-run --force --silent < "$p" >/dev/null 2>&1 \
            || fail "JUCE patch $name does not check as applied after applying it"
        step "JUCE patch $name applied"
    done
}

fetch_font() {
    if [ -s "$font_file" ]; then
        step "Inter font already in $font_dir"
        return
    fi
    step "fetching $inter_package"
    local work="$apt_state/npm"
    rm -rf "$work" && mkdir -p "$work"
    local tarball
    tarball="$(cd "$work" && npm pack --silent "$inter_package" | tail -n1)" \
        || fail "npm pack $inter_package failed"
    tar -xzf "$work/$tarball" -C "$work" "package/Inter (web)/Inter.var.woff2" \
        || fail "$inter_package does not contain 'Inter (web)/Inter.var.woff2'"
    cp "$work/package/Inter (web)/Inter.var.woff2" "$work/Inter.var.woff2"
    woff2_decompress "$work/Inter.var.woff2" || fail "woff2_decompress failed on Inter.var.woff2"
    [ -s "$work/Inter.var.ttf" ] || fail "woff2_decompress produced no Inter.var.ttf"
    mkdir -p "$font_dir"
    mv "$work/Inter.var.ttf" "$font_file"
    step "Inter font written to $font_file"
}

if [ "${SKIP_APT:-0}" != "1" ]; then install_packages; fi
fetch_juce
apply_juce_patches
fetch_font
step "done"
