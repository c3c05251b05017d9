#!/usr/bin/env bash
# Fetches and prepares the pictures the DXT encoder benchmark is measured on,
# one folder per class, as 8-bit TGA files cut to whole 4x4 blocks:
#
#   tools/fetch-picture-set.sh DIR [ALX3]
#   QUORIN_BENCH_PICTURES=DIR build-bench/bench/bench_dxt_encode
#
# The pictures are not part of the repository; they come from
#   - Debian 12 packages, downloaded with apt-get download (nothing installed):
#       python3-skimage              scikit-image's sample photographs and textures (BSD-3-Clause)
#       mate-backgrounds             photographs and abstract art (GPL-2+, two files CC-BY-SA-4.0)
#       plasma-workspace-wallpapers  photographs and vector art (GPL-2+)
#       gnome-backgrounds            interface-style illustrations (CC-BY-SA-3.0)
#     Each package's licence is in its DIR/.src/<package>/usr/share/doc/<package>/copyright.
#   - the public mod repository https://github.com/robbeaerts/alx3 (clone it and
#     give its path as ALX3): unit and vegetation textures, unit cards, menu art.
#     It carries no licence file: use it locally for measuring, do not pass it on.
#   - noise made here by ImageMagick from fixed seeds.
# Without ALX3 the classes made from the mod are left out.
#
# Classes: photographs, skies-and-gradients, interface-art, noise (from the
# packages and ImageMagick); game-textures, unit-cards (from the mod);
# alpha (both). Needs apt-get, dpkg-deb and ImageMagick's convert and montage.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 DIR [ALX3-CLONE]" >&2
    exit 2
fi
out=$1
alx3=${2:-}
if [[ -n $alx3 && ! -d $alx3/data ]]; then
    echo "$0: $alx3 has no data folder: not a clone of the alx3 repository" >&2
    exit 1
fi
packages=(python3-skimage mate-backgrounds plasma-workspace-wallpapers gnome-backgrounds)

mkdir -p "$out/.debs" "$out/.src"
out=$(cd "$out" && pwd)
(cd "$out/.debs" && for p in "${packages[@]}"; do ls "$p"_*.deb >/dev/null 2>&1 || apt-get download "$p"; done)
for p in "${packages[@]}"; do
    [[ -d $out/.src/$p ]] || dpkg-deb -x "$(ls "$out/.debs/$p"_*.deb | head -1)" "$out/.src/$p"
done

skimage=$out/.src/python3-skimage/usr/lib/python3/dist-packages/skimage/data
mate=$out/.src/mate-backgrounds/usr/share/backgrounds/mate
plasma=$out/.src/plasma-workspace-wallpapers/usr/share/wallpapers
gnome=$out/.src/gnome-backgrounds/usr/share/backgrounds/gnome

# A plasma wallpaper's 1920-wide picture (or its widest when it has none).
plasma_picture() {
    local images=$plasma/$1/contents/images
    local found
    found=$( (ls "$images"/1920x1080.* "$images"/1920x1200.* 2>/dev/null || true) | head -1)
    [[ -n $found ]] || found=$(ls "$images"/* | sort -t x -k 1 -n | tail -1)
    echo "$found"
}

# prepare CLASS NAME SOURCE WIDTH HEIGHT [GRAVITY] [alpha]: scaled to cover
# WIDTH x HEIGHT, then cut to it around GRAVITY (center by default).
prepare() {
    local class=$1 name=$2 source=$3 width=$4 height=$5 gravity=${6:-center} alpha=${7:-}
    mkdir -p "$out/$class"
    local type=TrueColor
    [[ $alpha == alpha ]] && type=TrueColorAlpha
    convert -define jpeg:size=$((2 * width))x$((2 * height)) "$source" -auto-orient -colorspace sRGB \
        +repage -resize "${width}x${height}^" -gravity "$gravity" -crop "${width}x${height}+0+0" +repage \
        -depth 8 -type $type "$out/$class/$name.tga"
}

# keep CLASS NAME SOURCE [alpha]: the picture at its own size, cut to whole blocks.
keep() {
    local class=$1 name=$2 source=$3 alpha=${4:-}
    local size
    size=$(identify -format '%w %h' "$source[0]")
    local w=${size% *} h=${size#* }
    mkdir -p "$out/$class"
    local type=TrueColor
    [[ $alpha == alpha ]] && type=TrueColorAlpha
    convert "$source[0]" -crop "$((w / 4 * 4))x$((h / 4 * 4))+0+0" +repage -depth 8 -type $type "$out/$class/$name.tga"
}

# ---- photographs -------------------------------------------------------------
for p in astronaut coffee chelsea rocket motorcycle_left; do
    prepare photographs "skimage-$p" "$(ls "$skimage/$p".* | head -1)" 384 256
done
for p in FreshFlower Garden LadyBird TwoWings YellowFlower RainDrops; do
    prepare photographs "mate-$p" "$mate/nature/$p.jpg" 512 384
done
for p in Path FallenLeaf ColorfulCups Grey; do
    prepare photographs "plasma-$p" "$(plasma_picture $p)" 512 384
done

# ---- skies and gradients: smooth skies, dusk, fog, soft colour fields --------
for p in DarkestHour summer_1am Kite ColdRipple Elarun; do
    prepare skies-and-gradients "plasma-$p" "$(plasma_picture $p)" 512 384
done
prepare skies-and-gradients plasma-EveningGlow-sky "$(plasma_picture EveningGlow)" 512 256 north
prepare skies-and-gradients plasma-Altai-sky "$(plasma_picture Altai)" 512 256 north
prepare skies-and-gradients plasma-BytheWater-sky "$(plasma_picture BytheWater)" 512 256 north
for p in Storm Aqua; do
    prepare skies-and-gradients "mate-$p" "$mate/nature/$p.jpg" 512 384
done
prepare skies-and-gradients mate-Dune-sky "$mate/nature/Dune.jpg" 512 256 north
prepare skies-and-gradients mate-aurora-cold "$mate/desktop/Ubuntu-Mate-Cold-no-logo.png" 512 384
prepare skies-and-gradients mate-aurora-warm "$mate/desktop/Ubuntu-Mate-Warm-no-logo.png" 512 384

# ---- interface art: flat shapes, vector art, logos ---------------------------
for p in Canopee Cascade Honeywave Kay Patak SafeLanding FlyingKonqui Kokkini; do
    prepare interface-art "plasma-$p" "$(plasma_picture $p)" 512 384
done
for p in adwaita-l symbolic-d vnc-l truchet-d; do
    prepare interface-art "gnome-$p" "$gnome/$p.webp" 512 384
done
prepare interface-art mate-Float-into-MATE "$mate/desktop/Float-into-MATE.png" 512 384

# ---- noise: gravel, grass, brick, and noise made from fixed seeds -------------
for p in gravel grass brick; do
    prepare noise "skimage-$p" "$(ls "$skimage/$p".* | head -1)" 256 256
done
convert -size 256x256 -seed 1 xc:gray50 +noise Random -depth 8 -type TrueColor "$out/noise/made-random.tga"
convert -size 256x256 -seed 2 plasma:fractal -depth 8 -type TrueColor "$out/noise/made-plasma.tga"
convert -size 256x256 -seed 3 xc:'#806040' -attenuate 0.6 +noise Gaussian -depth 8 -type TrueColor "$out/noise/made-gaussian.tga"
convert -size 256x256 -seed 4 plasma:green-yellow -blur 0x1 +noise Impulse -depth 8 -type TrueColor "$out/noise/made-impulse.tga"

# ---- alpha: transparent art (and, below, the mod's masked textures) -----------
for p in Arc-Colors-Transparent-Wallpaper Flow Silk Waves; do
    prepare alpha "mate-$p" "$mate/abstract/$p.png" 512 384 center alpha
done

if [[ -n $alx3 ]]; then
    data=$alx3/data
    # ---- game textures: painted unit, building and terrain textures ---------
    for t in ALEX_alexander ALEX_companion_cavalry_macedon ALEX_horse_macedon_1 ALEX_cretan_archer_macedon; do
        keep game-textures "alx3-$t" "$(ls "$data"/models_unit/textures/"$t".tga.dds | head -1)"
    done
    for t in FE_texture1 FE_texture2 FE_texture4; do
        keep game-textures "alx3-$t" "$data/menu/textures/$t.tga"
    done
    for t in grass/lush grass/medit_forestfloor rock/medit_cliff rock/beach_50; do
        keep game-textures "alx3-$(basename "$t")" "$(ls "$data/terrain/battlefield/$t".*.dds "$data/terrain/battlefield/$t".*.DDS 2>/dev/null | head -1)"
    done
    # ---- unit cards: the small cards eight by four, and the large ones ------
    for faction in macedon parthia mercs slave; do
        mkdir -p "$out/unit-cards"
        montage $(ls "$data/ui/units/$faction"/*.tga | head -32) -geometry 48x64+0+0 -tile 8x4 \
            -background black -alpha remove -depth 8 -type TrueColor "$out/unit-cards/alx3-cards-$faction.tga"
    done
    for card in $(ls "$data"/ui/unit_info/macedon/*.tga | head -4) $(ls "$data"/ui/unit_info/parthia/*.tga | head -2); do
        keep unit-cards "alx3-info-$(basename "${card%.*}")" "$card"
    done
    # ---- alpha: vegetation with leaf masks, standards, model textures -------
    for t in ALX_medi_forest_canopy ALX_temperate_deciduous_forest_canopy ALX_hot_desert_palms_canopy \
        ALX_subtropical_rainforest_edging; do
        keep alpha "alx3-$t" "$data/vegetation/textures/$t.tga" alpha
    done
    for t in standard_macedonia standard_egypt; do
        keep alpha "alx3-$t" "$data/models/textures/$t.tga" alpha
    done
    keep alpha alx3-ALEX_persian_peasant "$data/models_unit/textures/ALEX_persian_peasant.tga.dds" alpha
fi

for class in "$out"/*/; do
    printf '%-22s %s pictures\n' "$(basename "$class")" "$(ls "$class" | wc -l)"
done
