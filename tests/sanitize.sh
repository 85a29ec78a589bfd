#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer run of both hosts and both plug-ins on a short
# clip: OpenCL (PoCL), the Metal stand-in, software smart render, two render threads, and layers
# smaller than the composition (placed at an origin, or at none; centred by Premiere Pro); then the
# tests that drive GPU devices and renders through the After Effects host.
# Builds in its own folder, so the normal build keeps its speed. Exits non-zero on any report.
#   tests/sanitize.sh [BUILD_DIR]   (default: build-sanitize)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-sanitize}"
export PATH=/usr/local/cuda/bin:$PATH

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quorvex-host quorvex_mac quorvex_win \
  qvx_plugin_in_ae_tests qvx_host_ae_tests qvx_host_cli_tests >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Leaks inside the OpenCL driver and the CUDA runtime are theirs, not ours.
cat > "$scratch/lsan.supp" <<'SUPP'
leak:libpocl
leak:libOpenCL
leak:libLLVM
leak:libclang
leak:libcudart
SUPP
export HOME="$scratch/home" TMPDIR="$scratch/tmp" POCL_CACHE_DIR="$scratch/pocl"
mkdir -p "$HOME" "$TMPDIR" "$POCL_CACHE_DIR"
# An allocation that cannot be had fails as it does without the sanitizer (null, std::bad_alloc):
# the host's answer to that is under test.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$scratch/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

host="$build/host/quorvex-host"
run() {
  echo "== quorvex-host render $*"
  "$host" render "$@" -o "$scratch/out" --frames 8-10 >/dev/null
}
run --gpu opencl --downsample 4
run --gpu metal --downsample 4
run --gpu software --downsample 4
run --gpu opencl --threads 2 --downsample 4 --comp 2400x1300 --origin 200,100
run --gpu metal --threads 2 --downsample 3
run --gpu metal --downsample 4 --comp 1400x800
run --host premiere --gpu opencl --threads 2 --downsample 4 --comp 1400x800
run --host premiere --gpu metal --threads 2 --downsample 3 --half
# The set-up tests of the plug-in (registration, set-up, dispatcher faults, presets, PF_Cmd_RENDER)
# leave the effect globally set up when they end, by their fixture, never sending global set-down:
# LeakSanitizer would take the effect's global data for a leak.
setup_only="Builds/RegistrationTest.*:Builds/GlobalSetupTest.*:Builds/ParamsSetupTest.*"
setup_only+=":Builds/DispatcherFaultTest.*:Builds/PresetTest.*:Builds/SoftwareRenderTest.*"
echo "== qvx_plugin_in_ae_tests, qvx_host_ae_tests, RenderCliTest"
"$build/tests/plugin_in_ae/qvx_plugin_in_ae_tests" --gtest_brief=1 --gtest_filter="-$setup_only" >/dev/null
"$build/tests/host_ae/qvx_host_ae_tests" --gtest_brief=1 >/dev/null
"$build/tests/host_cli/qvx_host_cli_tests" --gtest_brief=1 --gtest_filter="RenderCliTest.*" >/dev/null
echo "sanitizers: clean"
