#pragma once
#include "link/link_config.h"

namespace kavri {

// The program's settings in one place: the run options and the configuration that the
// Option-Run and Configuration forms will edit and the configuration file will store. Every unit
// reads them here.
class Settings {
 public:
  // Ld Par: on, start-up leaves the target alone; off, it runs Initialize.
  bool ldPar() const { return ldPar_; }
  void setLdPar(bool on) { ldPar_ = on; }
  // Color: the colour scheme, else the monochrome one.
  bool colour() const { return colour_; }
  void setColour(bool on) { colour_ = on; }
  // Com-Port, Baud.Rate, TimeOut and the monitor addresses, as the links read them.
  const LinkConfig& link() const { return link_; }
  void setLink(const LinkConfig& config) { link_ = config; }

 private:
  bool ldPar_ = true;
  bool colour_ = true;
  LinkConfig link_;
};

}  // namespace kavri
