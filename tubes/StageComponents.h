#pragma once

// Component values from which a gain stage is built. A stage is written by
// naming its parts, every other one zero:
//
//   StageComponents{}.supply(351).plate(220000).cathode(1800).bypass(1e-06).grid(78000)
//
// (the values of the input stage, before its load, coupling and rate).
struct StageComponents
{
    double supplyVoltage = 0.0;     // B+ of the plate resistor, V
    double plateResistor = 0.0;     // Rp, ohm
    double cathodeResistor = 0.0;   // Rk, ohm
    double cathodeCapacitor = 0.0;  // Ck, F (bypassed topology)
    double gridResistor = 0.0;      // Rg, between the signal source and the grid, ohm
    double strayCapacitance = 0.0;  // added to the tube's grid-plate capacitance, F
    double seriesResistor = 0.0;    // between the stage output and the coupling capacitor, ohm
    double loadResistor = 0.0;      // to ground behind the coupling capacitor, ohm
    double couplingCapacitor = 0.0; // output coupling capacitor, F; 0 means a direct output
    double plateCapacitor = 0.0;    // plate low-pass capacitor, F; 0 means none
    double sampleRate = 0.0;        // rate the stage runs at, Hz

    constexpr StageComponents supply(double v) const noexcept
    {
        return with(&StageComponents::supplyVoltage, v);
    }
    constexpr StageComponents plate(double r) const noexcept
    {
        return with(&StageComponents::plateResistor, r);
    }
    constexpr StageComponents cathode(double r) const noexcept
    {
        return with(&StageComponents::cathodeResistor, r);
    }
    constexpr StageComponents bypass(double c) const noexcept
    {
        return with(&StageComponents::cathodeCapacitor, c);
    }
    constexpr StageComponents grid(double r) const noexcept
    {
        return with(&StageComponents::gridResistor, r);
    }
    constexpr StageComponents stray(double c) const noexcept
    {
        return with(&StageComponents::strayCapacitance, c);
    }
    constexpr StageComponents series(double r) const noexcept
    {
        return with(&StageComponents::seriesResistor, r);
    }
    constexpr StageComponents load(double r) const noexcept
    {
        return with(&StageComponents::loadResistor, r);
    }
    constexpr StageComponents coupling(double c) const noexcept
    {
        return with(&StageComponents::couplingCapacitor, c);
    }
    constexpr StageComponents plateFilter(double c) const noexcept
    {
        return with(&StageComponents::plateCapacitor, c);
    }
    constexpr StageComponents at(double rate) const noexcept
    {
        return with(&StageComponents::sampleRate, rate);
    }

  private:
    constexpr StageComponents with(double StageComponents::*field, double v) const noexcept
    {
        StageComponents c = *this;
        c.*field = v;
        return c;
    }
};
