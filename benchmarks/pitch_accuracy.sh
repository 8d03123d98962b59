#!/usr/bin/env bash
# Pitch accuracy of the tracker: synthetic voices with a known pitch, and
# espeak-ng speech scored against Praat's autocorrelation pitch on the frames
# both call voiced. Prints one Markdown table.
#
#   benchmarks/pitch_accuracy.sh [BUILD_DIR]      (default: build/ in this checkout)
#
# Needs espeak-ng, sox and praat (Debian packages of those names; installed
# with apt-get when missing and run as root) and a build tree configured with
# LUMBREK_BUILD_TESTS=ON: it builds lumbrek_pitch_accuracy there and writes
# its temporary files to BUILD_DIR/pitch-accuracy/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
work="$build/pitch-accuracy"

missing=()
for tool in espeak-ng sox praat; do
    command -v "$tool" > /dev/null || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
    if [[ $EUID -eq 0 ]] && command -v apt-get > /dev/null; then
        apt-get install -y "${missing[@]}" > /dev/null
    else
        echo "missing: ${missing[*]} (install these Debian packages)" >&2
        exit 1
    fi
fi

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    echo "no configured build tree at $build (configure with -DLUMBREK_BUILD_TESTS=ON)" >&2
    exit 1
fi
cmake --build "$build" --target lumbrek_pitch_accuracy > /dev/null

english=(
    "The quick brown fox jumps over the lazy dog, and then it rests in the shade."
    "Would you like to come with us to the concert on Saturday evening?"
    "She sells sea shells by the sea shore, but nobody buys them any more."
    "Every morning I walk along the river and listen to the birds singing."
)
german=(
    "Der Nordwind und die Sonne stritten sich, wer von ihnen beiden wohl der Stärkere wäre."
    "Heute Abend gehen wir zusammen ins Konzert, kommst du mit?"
    "Im Sommer fahren wir ans Meer und schwimmen jeden Tag."
)
# voice, set, Praat's pitch floor and ceiling (its advice for men and women)
voices=(
    "en male 60 300" "en-us male 60 300" "en-us+m3 male 60 300" "de male 60 300"
    "en+f2 female 100 500" "en+f4 female 100 500" "en-us+f3 female 100 500" "de+f4 female 100 500"
)

rm -rf "$work"
mkdir -p "$work"
list="$work/speech.list"
: > "$list"
for entry in "${voices[@]}"; do
    read -r voice set floor ceiling <<< "$entry"
    if [[ $voice == de* ]]; then sentences=("${german[@]}"); else sentences=("${english[@]}"); fi
    for n in "${!sentences[@]}"; do
        clip="$work/$voice-$n"
        espeak-ng -v "$voice" -w "$clip.wav" "${sentences[$n]}"
        praat --run "$here/pitch_accuracy.praat" "$clip.wav" "$clip.pitch" "$floor" "$ceiling"
        for rate in 44100 48000; do
            sox -v 0.5 "$clip.wav" -r "$rate" -e floating-point -b 32 -t raw "$clip-$rate.f32"
            printf 'espeak-ng %s voices vs Praat\t%s\t%s\t%s\n' "$set" "$rate" "$clip-$rate.f32" "$clip.pitch" >> "$list"
        done
    done
done

"$build/benchmarks/lumbrek_pitch_accuracy" --speech "$list"
