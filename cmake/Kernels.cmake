# Placeholder: the kernel set is added here (targets qvx_kernels_cpp, qvx_kernels_metal_text,
# qvx_kernels_opencl_text, qvx_kernels_cuda).
