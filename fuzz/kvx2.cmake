# The settings XML loader and saver of the framework's settings host.
qscope_add_fuzz_target(settings_xml SOURCES SettingsXmlFuzz.cpp
  LIBRARIES KVX2 kvdatabase2 kvx2foundation kvutils KVTL)
# Settings files through the host's file translator: open, save, open again.
qscope_add_fuzz_target(settings_file SOURCES SettingsFileFuzz.cpp
  LIBRARIES KVX2 kvdatabase2 kvx2foundation kvutils KVTL)
# The host's start with an arbitrary roaming settings file: loaded, or set aside and replaced.
qscope_add_fuzz_target(settings_start SOURCES SettingsStartFuzz.cpp
  LIBRARIES KVX2 kvdatabase2 kvx2foundation kvutils KVTL)
# Mesh vertex buffers through the unpacking of the mesh node.
qscope_add_fuzz_target(mesh_unpack SOURCES MeshUnpackFuzz.cpp
  LIBRARIES KVX2 kvx2foundation KVTL)
# Image files through the image loader, under each file type's name.
qscope_add_fuzz_target(image_load SOURCES ImageLoadFuzz.cpp
  LIBRARIES KVX2 kvx2foundation kvutils KVTL)
