# Sourced by the launcher's script tests. make_known_disc disc-folder image: a disc image and a
# game data folder as the quick path of the disc check recognises them: the ten files with their
# retail sizes (sparse), and a manifest naming the image with its size and last-write time as a
# Windows file time. Needs win() (a Linux path as the Wine Z: path).
make_known_disc() {
  local disc=$1 image=$2 name filetime
  local -A sizes=([SLUS_907.41]=2838228 [CDA.PAK]=245806000 [SX_SOUND.BIN]=373082112 [VCINFO00.IK]=132388
                  [MV0.PSS]=734887940 [MV1.PSS]=293355524 [MV2.PSS]=49037316 [MV3.PSS]=49135620
                  [MV4.PSS]=178159620 [MV5.PSS]=124731396)
  mkdir -p "$disc"
  for name in "${!sizes[@]}"; do truncate -s "${sizes[$name]}" "$disc/$name"; done
  head -c 4096 /dev/zero > "$image"
  touch -d @1700000000 "$image"
  filetime=$(printf '%016X' $(( (1700000000 + 11644473600) * 10000000 )))
  printf 'verified %s | 4096 %s\r\n' "$(win "$image")" "$filetime" > "$disc/disc_manifest.txt"
}
