#pragma once

// First-order RC low-pass, backward Euler:
//
//   x --R--+-- y        y[n] = y[n-1] + a (x[n] - y[n-1]),  a = T / (RC + T)
//          C
//         gnd
class GridLowPass
{
  public:
    GridLowPass() noexcept = default;
    GridLowPass(double resistance, double capacitance, double sampleRate) noexcept
        : R(resistance), C(capacitance), rate(sampleRate)
    {
        updateCoefficient();
    }

    // New component values or rate; the output state is kept.
    void setup(double resistance, double capacitance, double newRate) noexcept
    {
        R = resistance;
        C = capacitance;
        rate = newRate;
        updateCoefficient();
    }

    void updateSampleRate(double newRate) noexcept
    {
        rate = newRate;
        updateCoefficient();
    }

    inline double processInput(double x) noexcept
    {
        y = (x - y) * a + y + 1e-25;
        return y;
    }

    // The state is the last output.
    double state() const noexcept { return y; }
    void setState(double output) noexcept { y = output; }

    double resistance() const noexcept { return R; }
    double capacitance() const noexcept { return C; }
    double sampleRate() const noexcept { return rate; }
    double coefficient() const noexcept { return a; }

  private:
    void updateCoefficient() noexcept
    {
        const double T = 1.0 / rate;
        a = T / (R * C + T);
    }

    // inputs
    double R = 0.0;    // ohm
    double C = 0.0;    // F
    double rate = 1.0; // Hz
    // coefficient
    double a = 1.0;
    // state
    double y = 0.0;
};
