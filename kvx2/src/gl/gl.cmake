# The GL device layer: device and context, capabilities and statistics, state objects,
# shaders and programs, vertex buffers and layouts, frame buffers, render passes and
# techniques, over GLEW and the hidden context of platform/glcontext.
target_sources(KVX2 PRIVATE
  gl/DeviceCaps.cpp
  gl/DeviceImpl.cpp
  gl/DeviceStats.cpp
  gl/FFProgram.cpp
  gl/FrameBuffer.cpp
  gl/GlewContext.cpp
  gl/Program.cpp
  gl/RenderPass.cpp
  gl/Shader.cpp
  gl/States.cpp
  gl/Technique.cpp
  gl/VertexBuffer.cpp
  widgets/BuiltinWidgets.cpp
  widgets/ConstantColour.cpp
  widgets/DeferredWidget.cpp
  widgets/Handles.cpp
  widgets/JointComposites.cpp
  widgets/JointLink.cpp
  widgets/Line.cpp
  widgets/Locator.cpp
  widgets/Point.cpp
  widgets/PointToPoint.cpp
  widgets/SkeletonGlyphs.cpp
  widgets/SolidArrow.cpp
  widgets/SolidBox.cpp
  widgets/SolidCappedCone.cpp
  widgets/SolidCappedCylinder.cpp
  widgets/SolidCapsule.cpp
  widgets/SolidCircle.cpp
  widgets/SolidCone.cpp
  widgets/SolidCylinder.cpp
  widgets/SolidDisc.cpp
  widgets/SolidHemiSphere.cpp
  widgets/SolidSphere.cpp
  widgets/SolidTechnique.cpp
  widgets/WidgetFactory.cpp
  widgets/WireCurves.cpp
  widgets/WireFlat.cpp
  widgets/WireOnSolid.cpp
  widgets/WireRound.cpp
  widgets/WireSpheres.cpp
  widgets/WireTechniques.cpp)
find_package(GLEW REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
target_link_libraries(KVX2 PRIVATE glcontext GLEW::GLEW OpenGL::OpenGL OpenGL::GLU)
