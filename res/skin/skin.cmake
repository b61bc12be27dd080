# The skin images: res/skin/draw_skin.py draws them (SVG rendered by rsvg-convert) into
# <build>/generated/skin, with skin.rc, the resource script that res/uninstall.rc includes. They are
# drawn again only when the script changes.
find_program(PYTHON3_FOR_SKIN python3 REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(SKIN_DIR ${CMAKE_BINARY_DIR}/generated/skin CACHE INTERNAL "The drawn skin images and skin.rc")
# skin.rc is written last, after every image: it stands for all of them.
add_custom_command(OUTPUT ${SKIN_DIR}/skin.rc
  COMMAND ${PYTHON3_FOR_SKIN} ${CMAKE_SOURCE_DIR}/res/skin/draw_skin.py ${SKIN_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/res/skin/draw_skin.py
  COMMENT "Drawing the skin images"
  VERBATIM)
add_custom_target(skin_images DEPENDS ${SKIN_DIR}/skin.rc)

# add_skin_resources(<target> <resource script>): the script is compiled with the skin folder on its
# include path and again whenever an image changes.
function(add_skin_resources target rc_file)
  add_dependencies(${target} skin_images)
  target_include_directories(${target} PRIVATE ${SKIN_DIR})
  set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS ${SKIN_DIR}/skin.rc)
endfunction()
