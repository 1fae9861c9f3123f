object MainForm: TMainForm
  Left = 45
  Top = 103
  Width = 300
  Height = 200
  Color = clBlack
  Font.Style = [fsBold]
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Panel41: TPanel
    Left = 8
    Top = 8
    Width = 120
    Height = 90
    Caption = 'Input'#13'delay'
    Color = clBlack
    TabOrder = 0
    object GateRadioButton3: TGateRadioButton
      Left = 4
      Top = 4
      Width = 60
      Height = 17
      Caption = 'Zero'
      Checked = True
      TabOrder = 0
      TabStop = True
      OutputPin.Form = MainForm
      OutputPin.SinkPins = (
        MainForm.OWORGate1.InputPin1
        MainForm.ALDelayLine1.EnablePin)
    end
  end
  object ALRemoveDC1: TALRemoveDC
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALDelayLine1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAmplifier1.InputPin)
  end
  object ALDelayLine1: TALDelayLine
    Enabled = False
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALRemoveDC1.InputPin)
    EnablePin.Form = MainForm
    EnablePin.SourcePin = MainForm.GateRadioButton3.OutputPin
    DelayValue.Value = 50
  end
  object ALAmplifier1: TALAmplifier
    InputPin.Form = MainForm
    InputPin.SourcePin = MainForm.ALRemoveDC1.OutputPin
    OutputPin.Form = MainForm
    OutputPin.SinkPins = (
      MainForm.ALAudioMixer2.InputPins._Pin0)
    CoefficientValue = 0.25
  end
  object ALAudioMixer2: TALAudioMixer
    AudioFormat.BufferSize = 200
    AudioFormat.Enabled = True
    InputPins.Count = 2
    InputPins.Form = MainForm
    InputPins.Pins = (
      MainForm.ALAmplifier1.OutputPin
      nil)
    Channels = <
      item
        InputPin.SourcePin = MainForm.ALAmplifier1.OutputPin
        CoefData = (
          1.0)
      end
      item
        CoefData = (
          0.5)
      end>
  end
  object ALBandPass4: TALBandPass
    Alpha = 1.0
    NumTaps = 31
    FreqLow = 100.0
    FreqHigh = 400.0
  end
  object OWORGate1: TOWORGate
    InputPin1.Form = MainForm
    InputPin1.SourcePin = MainForm.GateRadioButton3.OutputPin
  end
end
