#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the stand-in host and the tests use.
# The CUDA toolkit (nvcc) is expected from the machine image at /usr/local/cuda.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake make g++ clang pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libstb-dev libspng-dev zlib1g-dev libtbb-dev libfreetype-dev fonts-dejavu-core \
  ocl-icd-opencl-dev opencl-headers pocl-opencl-icd clinfo >/dev/null
command -v nvcc >/dev/null || [ -x /usr/local/cuda/bin/nvcc ] || {
  echo "nvcc not found: the CUDA toolkit (/usr/local/cuda) is required to build the win build" >&2
  exit 1
}
