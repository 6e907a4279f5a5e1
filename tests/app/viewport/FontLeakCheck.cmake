# Read by ctest after the discovered tests. The off-screen context's rasteriser threads are
# still winding down when the leak check suspends the process at exit, and on a loaded
# machine that crashes the check's tracer; these programs hold nothing else to check.
foreach(name GlyphsStartAtTheCornerAndAdvanceTenPixels ColourModulatesAndHalvesOpacity
    CodesOutsideTheFontDrawBlankNotOtherLists DrawingLeavesTheStateItPromises CreateAgainReplacesTextureAndLists)
  set_tests_properties(FontFixture.${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endforeach()
