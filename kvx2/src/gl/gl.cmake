# The GL device layer: device and context, capabilities and statistics, state objects,
# shaders and programs, vertex buffers and layouts, frame buffers, render passes and
# techniques, textures and images (DevIL), cube maps, the fixed-function material and
# bitmap fonts (FreeType faces found through fontconfig), over GLEW and the hidden context of
# platform/glcontext.
target_sources(KVX2 PRIVATE
  gl/CubeMap.cpp
  gl/DeviceCaps.cpp
  gl/DeviceImpl.cpp
  gl/DeviceImpl_Textures.cpp
  gl/DeviceStats.cpp
  gl/FFProgram.cpp
  gl/Font.cpp
  gl/FrameBuffer.cpp
  gl/FrameBufferDump.cpp
  gl/GlewContext.cpp
  gl/Image.cpp
  gl/Program.cpp
  gl/RenderPass.cpp
  gl/Shader.cpp
  gl/States.cpp
  gl/Technique.cpp
  gl/Texture.cpp
  gl/VertexBuffer.cpp
  widgets/Axis.cpp
  widgets/BuiltinWidgets.cpp
  widgets/ConstantColour.cpp
  widgets/DeferredWidget.cpp
  widgets/Grid.cpp
  widgets/Handles.cpp
  widgets/JointComposites.cpp
  widgets/JointLink.cpp
  widgets/Line.cpp
  widgets/Locator.cpp
  widgets/Point.cpp
  widgets/PointToPoint.cpp
  widgets/SixDofJoint.cpp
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
  widgets/SolidQuad.cpp
  widgets/SolidRectangle.cpp
  widgets/SolidSlopedCylinder.cpp
  widgets/SolidSphere.cpp
  widgets/SolidTechnique.cpp
  widgets/SolidTexturedBox.cpp
  widgets/SolidTexturedCapsule.cpp
  widgets/SolidTexturedHemiSphere.cpp
  widgets/SolidTexturedSphere.cpp
  widgets/SolidTriangle.cpp
  widgets/SolidWedge.cpp
  widgets/TexturedSolid.cpp
  widgets/WidgetFactory.cpp
  widgets/WireCurves.cpp
  widgets/WireFlat.cpp
  widgets/WireOnSolid.cpp
  widgets/WireRound.cpp
  widgets/WireSpheres.cpp
  widgets/WireTechniques.cpp)
find_package(GLEW REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(DevIL REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
target_include_directories(KVX2 PRIVATE ${IL_INCLUDE_DIR})
# The image library is opened on first use (see Image.cpp), so only its header is needed here.
target_link_libraries(KVX2 PRIVATE glcontext GLEW::GLEW OpenGL::OpenGL OpenGL::GLU ${CMAKE_DL_LIBS}
  Freetype::Freetype Fontconfig::Fontconfig)
