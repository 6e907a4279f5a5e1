#pragma once

// The host's build-stamp block. A program gets it by calling qscope_add_build_stamp() on
// its target (framework/app/BuildStamp.cmake), which generates the block at configure time.

/// The block, right after its marker text; hand it to ORV::EnvData.
void* buildStampBlock();
