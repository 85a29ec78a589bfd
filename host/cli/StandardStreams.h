// How quorvex-host starts with respect to its standard streams, whatever state its caller left
// them in.
#pragma once

namespace qvx::host {

// Opens each closed one of descriptors 0, 1 and 2 on /dev/null (standard input for reading, the
// others for writing). Scripts and job schedulers may start the command with `>&-` or `2>&-`; the
// first files it opened would then take those descriptors, and the progress line or the effect's
// log would be written into a frame. Call first thing, before any thread or file.
void OpenClosedStandardStreams();

// A write to a pipe whose reader is gone (`render ... | head -c1`) fails with EPIPE instead of
// killing the process by SIGPIPE halfway through a render: the render goes on writing its frames,
// and the failed write to standard output fails the command once it is over.
void IgnoreBrokenPipes();

}  // namespace qvx::host
