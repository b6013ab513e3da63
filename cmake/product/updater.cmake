# The companion updater "AutoUpdator", and its copy inside the configurator:
# the configurator writes it into its folder when the user accepts an upgrade.

set(KESTO_UPDATE_BASE_URL "https://update.velmont.example" CACHE STRING
  "The maker's update server the program asks for update.xml (the settings file can name another)")
# The description's code holds the compiled-in address for both programs.
target_compile_definitions(kesto_update PRIVATE KESTO_UPDATE_BASE_URL="${KESTO_UPDATE_BASE_URL}")

# The updater's parts: its file swap, its job and its window, built once for
# both updater programs and the update tests.
file(GLOB KESTO_UPDATER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/updater/*.cpp ${CMAKE_SOURCE_DIR}/updater/*.h)
list(FILTER KESTO_UPDATER_SOURCES EXCLUDE REGEX "/updater/main\\.cpp$")
add_library(kesto_updater STATIC ${KESTO_UPDATER_SOURCES})
target_include_directories(kesto_updater PUBLIC ${CMAKE_SOURCE_DIR}/updater)
# The description, its address, its fetch and its signature are the
# configurator's own code (kesto_update).
target_link_libraries(kesto_updater PUBLIC kesto_update Qt6::Widgets)

# An updater program `name`; the tests build one more that also trusts a key
# of their own.
function(kesto_add_updater name)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/updater/main.cpp)
  target_link_libraries(${name} PRIVATE kesto_updater)
endfunction()

# The updater `updater` as resource ":/update/AutoUpdator" in the object
# library `library`. The resource file names the updater's output, so it is
# generated, and rcc runs after the updater is linked. An object library, not
# part of a static one: the linker would drop the resource's
# self-registration from a library member nobody calls into.
function(kesto_embed_updater updater library)
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/updater/${updater}.qrc)
  set(rcc ${CMAKE_CURRENT_BINARY_DIR}/updater/qrc_${updater}.cpp)
  file(GENERATE OUTPUT ${qrc} CONTENT
"<RCC>
  <qresource prefix=\"/update\">
    <file alias=\"AutoUpdator\">$<TARGET_FILE:${updater}></file>
  </qresource>
</RCC>
")
  add_custom_command(OUTPUT ${rcc}
    COMMAND Qt6::rcc --name AutoUpdator --output ${rcc} ${qrc}
    DEPENDS ${updater} ${qrc}
    COMMENT "Embedding ${updater}"
    VERBATIM)
  set_source_files_properties(${rcc} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)
  add_library(${library} OBJECT ${rcc})
  target_link_libraries(${library} PRIVATE Qt6::Core)
endfunction()

kesto_add_updater(AutoUpdator)
kesto_embed_updater(AutoUpdator kesto_updater_resource)
target_link_libraries(VREN_Kesto_Configurator PRIVATE kesto_updater_resource)

