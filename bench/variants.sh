# Sourced by the start-up benchmarks, after they set $drov.
# DROV_VARIANTS="NAME=PATH ..." names further builds of drov (other build
# options, an older commit) that run interleaved with $drov in every
# comparison, so all are measured under the same load; each figure is then
# also given as the median of its round-by-round ratios to $drov's.
drov_variants=()
for item in ${DROV_VARIANTS:-}; do
  drov_variants+=("${item%%=*}=$(realpath "${item#*=}")")
done

# drov_commands LABEL ARGS...: sets the array `commands` to the arguments of
# compare_commands.py that time `$drov ARGS` and each variant's.
drov_commands() {
  local label=$1 variant
  shift
  commands=()
  if [ ${#drov_variants[@]} -gt 0 ]; then commands+=(--against "$label"); fi
  commands+=("$label=$drov $*")
  for variant in "${drov_variants[@]}"; do
    commands+=("$label [${variant%%=*}]=${variant#*=} $*")
  done
}
