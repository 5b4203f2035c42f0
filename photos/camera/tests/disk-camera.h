#pragma once
// A card folder as a camera: the camera library's mass-storage driver on a "disk:" port naming the
// folder, as the camera table sets up a mounted card.
#include <gtest/gtest.h>

#include <string>

#include "photos/camera/gphoto.h"


inline GPhoto::CameraPtr disk_camera(const std::string& folder, const char* model = "Mass Storage Camera") {
  GPhoto::DriverLoadScope loading;
  GPhoto::ContextWrapper context;
  CameraAbilitiesList* abilities_list = nullptr;
  gp_abilities_list_new(&abilities_list);
  EXPECT_EQ(gp_abilities_list_load(abilities_list, context.context), GP_OK);
  CameraAbilities abilities;
  const int model_index = gp_abilities_list_lookup_model(abilities_list, model);
  EXPECT_GE(model_index, 0);
  gp_abilities_list_get_abilities(abilities_list, model_index, &abilities);
  gp_abilities_list_free(abilities_list);

  GPPortInfoList* ports = nullptr;
  gp_port_info_list_new(&ports);
  gp_port_info_list_load(ports);
  const int port_index = gp_port_info_list_lookup_path(ports, ("disk:" + folder).c_str());
  EXPECT_GE(port_index, 0);
  GPPortInfo info;
  gp_port_info_list_get_info(ports, port_index, &info);
  ::Camera* camera = nullptr;
  gp_camera_new(&camera);
  gp_camera_set_abilities(camera, abilities);
  gp_camera_set_port_info(camera, info);
  gp_port_info_list_free(ports);
  return std::make_shared<GPhoto::CameraHandle>(camera);
}
