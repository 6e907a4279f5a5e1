#pragma once

// The main routines the device links into every program: each shader file supplies the
// routine its wrapper calls (vertex_main, fragment_main, geometry_main).

namespace kvx::gl::wrappers {

inline constexpr const char* kVertexMain = "void vertex_main();\nvoid main()\n{\n  vertex_main();\n}\n";
inline constexpr const char* kPlainFragmentMain =
    "vec4 fragment_main();\nvoid main()\n{\n  gl_FragColor = fragment_main();\n}\n";
// Geometry stages need GLSL 1.50; the compatibility profile keeps the built-in matrices the
// widget geometry shaders project with.
inline constexpr const char* kGeometryMain =
    "#version 150 compatibility\nvoid geometry_main();\nvoid main()\n{\n  geometry_main();\n}\n";

} // namespace kvx::gl::wrappers
